#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the emulated board itself: boots it a few times with
# qkboard_gpio.ko, QkDemux.ko and the selftest module, and checks what the
# runner reports for a clean run, for a program's exit status and for each
# kind of fault it must catch or let pass. Exits 0 when every case holds.
#
#   board/selftest/selftest.sh [KMOD [FLAVOUR]]
#
# FLAVOUR is the kernel flavour to boot (default: board/flavours.sh's);
# KMOD the directory of board/modules.sh FLAVOUR; without it, that script
# builds the modules.
set -euo pipefail

selftest_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
board_dir=$(dirname "$selftest_dir")
. "$board_dir/flavours.sh"
cross_compile=arm-linux-gnueabihf-

work=$(mktemp -d -t qkboard-selftest.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The flavour's modules: those of board/modules.sh, given or built.
flavour=${2:-$board_default_flavour}
kmod=${1:-$("$board_dir/modules.sh" "$flavour")}
"${cross_compile}g++" -std=c++20 -static -O2 -Wall -Wextra -Werror \
	-o "$work/qkboard-selftest" "$selftest_dir/selftest.cpp"
echo "not a kernel module" >"$work/bogus.ko"

board=(
	--kernel "$flavour"
	--board "$kmod" --qkgpio-unloaded
	--load "$kmod/board/selftest/qkboard_selftest.ko"
	--module "$kmod/board/probe/qkboard_probe.ko"
	--bin "$work/qkboard-selftest"
)

# name | expected status | text expected in the runner's output | run.sh
# arguments, as shell words (expanded when the case runs)
cases=(
	'clean|0|selftest passed|--kmemleak -- qkboard-selftest board "a b,c" "\"q\" %x é" "" "--flag=*"'
	'edges-sleeping|0|edges passed|--append qkboard_gpio.sleeping=1 -- qkboard-selftest edges'
	'exit-status|3||-- qkboard-selftest exit 3'
	'warning|1|WARNING: CPU: 0|-- qkboard-selftest do warn'
	'sleep-in-atomic|1|BUG: sleeping function called from invalid context|-- qkboard-selftest do sleep-in-atomic'
	'duplicate-misc-device|0||-- qkboard-selftest do dup-misc'
	'leak-of-unloaded-module|1|unreferenced object|--kmemleak -- qkboard-selftest leak-unload'
	'bad-module|125|load bogus.ko: Exec format error|--load "$work/bogus.ko" -- qkboard-selftest exit 0'
	'timeout|124|timed out after 20 s|--timeout 20 -- qkboard-selftest hang'
)
# A kernel with lockdep's raw-lock nesting check (510-rt) must report a
# spinlock_t taken inside a raw spinlock.
if grep -qx CONFIG_PROVE_RAW_LOCK_NESTING=y \
	"$("$board_dir/kernel.sh" "$flavour")/.config"; then
	cases+=('lock-nesting|1|BUG: Invalid wait context|-- qkboard-selftest do lock-nesting')
fi

# The boots run side by side; each QEMU keeps one core busy.
pids=()
for i in "${!cases[@]}"; do
	IFS='|' read -r name _ _ args <<<"${cases[$i]}"
	eval "set -- $args"
	"$board_dir/run.sh" "${board[@]}" --log "$work/$name.log" "$@" \
		>"$work/$name.out" 2>&1 &
	pids[i]=$!
done

failed=0
for i in "${!cases[@]}"; do
	IFS='|' read -r name want_status want_text _ <<<"${cases[$i]}"
	status=0
	wait "${pids[$i]}" || status=$?
	if [ "$status" != "$want_status" ]; then
		echo "FAIL $name: status $status, expected $want_status"
	elif [ -n "$want_text" ] && ! grep -qF -- "$want_text" "$work/$name.out"; then
		echo "FAIL $name: the output lacks \"$want_text\""
	else
		echo "ok   $name"
		continue
	fi
	failed=1
	sed 's/^/    /' "$work/$name.out"
done
exit "$failed"
