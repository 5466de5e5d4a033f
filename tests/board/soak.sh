#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The long forms of the board's bounded load runs, on the debug and the smp
# kernel: the stress and the masked-operations run for SECONDS each, the
# ioctl fuzzer for SECONDS x 10,000 calls from a fresh seed (printed),
# SECONDS load cycles; on 5.10's kernel (510) too. Each run prints its
# figures; the first failure stops the script.
#
#   tests/board/soak.sh [SECONDS [FLAVOUR...]]  (default 600, on debug smp 510)
#
# Each run is a boot of its own, and one flavour at a time (make soak
# SOAK_FLAVOURS=smp) can run alone, so that other board runs get the board
# lock between the pieces.
#
# Needs the armhf build and the modules of those flavours (make armhf
# board-modules).
set -euo pipefail

seconds=${1:-600}
case $seconds in '' | *[!0-9]*) echo "usage: $0 [SECONDS [FLAVOUR...]]" >&2; exit 2 ;; esac
shift $(($# > 0 ? 1 : 0))
flavours=("$@")
[ ${#flavours[@]} -gt 0 ] || flavours=(debug smp 510)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tests=$root/build/armhf/tests/board
timeout=$((seconds * 2 + 300))

for flavour in "${flavours[@]}"; do
	kmod=$root/build/kmod/$flavour
	board=("$root/board/run.sh" --timeout "$timeout")

	# Each long run boots a board of its own, so that no boot holds the
	# board lock much longer than SECONDS.
	"${board[@]}" --kmemleak --board "$kmod" \
		--load "$kmod/tests/board/kmod/qkgpio_stress.ko" \
		--append "qkgpio.stress_seconds=$seconds" \
		--bin "$tests/qkgpio-board-stress" \
		-- /bin/qkgpio-board-stress --gtest_filter='Stress.*'
	"${board[@]}" --kmemleak --board "$kmod" \
		--load "$kmod/tests/board/kmod/qkgpio_stress.ko" \
		--append "qkgpio.atomic_seconds=$seconds" \
		--bin "$tests/qkgpio-board-stress" \
		-- /bin/qkgpio-board-stress --gtest_filter='AtomicContext.*'
	"${board[@]}" --kmemleak --board "$kmod" \
		--append "qkgpio.fuzz_calls=$((seconds * 10000)) qkgpio.fuzz_seed=$RANDOM" \
		--bin "$tests/qkgpio-board-device" \
		-- /bin/qkgpio-board-device --gtest_filter='IoctlFuzz.*'
	"${board[@]}" --kmemleak --board "$kmod" --qkgpio-unloaded \
		--append "qkgpio.load_cycles=$seconds" \
		--bin "$tests/qkgpio-board-lifecycle" \
		-- /bin/qkgpio-board-lifecycle --gtest_filter='LoadCycles.*'
done
