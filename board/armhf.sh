#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures the armhf build of the repository (build/armhf: the board's
# init, programs and tests, static: CMake's preset armhf) and
# builds TARGETs of it (default: all). The one configure step of that
# build: make armhf, the runner's default init and the tests use it.
#
#   board/armhf.sh [TARGET...]
#
# ARMHF_BUILD names another build directory. The build's output goes to
# stdout; QKGPIO_JOBS bounds its jobs (default: the processors; set and
# empty: as many as the make -j that runs it gives, through its job
# server). Callers at the same time build one after another.
set -euo pipefail

repo_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ARMHF_BUILD:-$repo_dir/build/armhf}
jobs=${QKGPIO_JOBS-$(nproc)}

targets=()
for target in "$@"; do
	targets+=(--target "$target")
done

mkdir -p "$build"
exec 9>"$build/.armhf.lock"
flock 9
# Configured once; cmake --build configures again when a CMakeLists.txt
# changed.
[ -f "$build/CMakeCache.txt" ] ||
	cmake -S "$repo_dir" --preset armhf -B "$build" >/dev/null
cmake --build "$build" ${jobs:+-j"$jobs"} ${targets[@]+"${targets[@]}"} -- --no-print-directory
