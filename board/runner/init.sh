#!/usr/bin/env bash
# Builds the board's default PID 1, the armhf build of board/init, and
# prints its path. The build is a no-op when nothing changed; runs started
# together build it once.
#
#   board/runner/init.sh
set -euo pipefail

repo_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$repo_dir/build/armhf
init=$build/board/init/qkboard-init
log=$(mktemp -t qkboard-init-build.XXXXXX)
trap 'rm -f "$log"' EXIT

mkdir -p "$build"
{
	flock 9
	[ -f "$build/CMakeCache.txt" ] ||
		cmake -S "$repo_dir" -B "$build" \
			-DCMAKE_TOOLCHAIN_FILE="$repo_dir/cmake/armhf-toolchain.cmake"
	cmake --build "$build" --target qkboard-init
} 9>"$build/.qkboard-init.lock" >"$log" 2>&1 || {
	cat "$log" >&2
	echo "qkboard: cannot build $init" >&2
	exit 2
}
echo "$init"
