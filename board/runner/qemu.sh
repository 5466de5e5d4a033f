#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Boots the emulated board under QEMU, on processors of its own or with the
# machine to itself, and exits when QEMU does.
#
#   board/runner/qemu.sh KDIR INITRAMFS CMDLINE CPUS TIMEOUT LOG [--alone]
#                        [--interactive]
#
# The kernel's console (the board's serial port) goes to LOG; the program's
# own console (hvc0 on the board) is QEMU's stdio, hence this script's
# stdout. The board has no network: without a NIC, QEMU needs no network
# boot ROM either. Exit status: QEMU's; 124 (or 137) when TIMEOUT seconds
# passed; 130 when interrupted.
# --alone: the run measures time (masked stretches, the benchmark), so no
# other board runs on the machine meanwhile. Without it the board shares
# the machine with other boards, each in a slot of board/runner/slots.sh:
# QEMU runs on that slot's processors only.
# --interactive: QEMU reads this terminal, so it must stay in the
# terminal's foreground process group (timeout --foreground), and the
# terminal's settings are put back afterwards whatever ends QEMU.
set -euo pipefail

usage() {
	echo "usage: board/runner/qemu.sh KDIR INITRAMFS CMDLINE CPUS TIMEOUT LOG [--alone] [--interactive]" >&2
	exit 2
}
[ $# -ge 6 ] || usage
kdir=$1 initramfs=$2 cmdline=$3 cpus=$4 timeout_s=$5 log=$6
shift 6
alone=0
interactive=0
for option in "$@"; do
	case $option in
	--alone) alone=1 ;;
	--interactive) interactive=1 ;;
	*) usage ;;
	esac
done

# The machine-wide board lock, board.lock: a run that measures time holds
# it exclusively, every other run shared, so that boards run side by side
# but never beside one that measures. (Runners that only know the
# exclusive lock keep working: they wait for the shared holders and keep
# them out.) flock lets new shared holders in while an exclusive one
# waits, so a run about to wait for it exclusively first holds the gate,
# board-gate.lock, which every run passes through on its way in.
lock_dir=${XDG_CACHE_HOME:-$HOME/.cache}/qkgpio
mkdir -p "$lock_dir"
exec 6>"$lock_dir/board-gate.lock"
exec 8>"$lock_dir/board.lock"
flock 6
if [ "$alone" = 1 ]; then
	flock 8
else
	flock -s 8
fi
flock -u 6
exec 6>&-

# Then a slot of its own: the first free one, polled while every slot is
# taken. Guests in slots never share a processor: guests that compete for
# the host's processors make each other's timer interrupts late ("hrtimer:
# interrupt took N ns"). A run alone takes no slot and may use every
# processor.
pin=()
if [ "$alone" = 0 ]; then
	runner_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
	slots=()
	mapfile -t slots < <("$runner_dir/slots.sh")
	[ ${#slots[@]} -gt 0 ] || {
		echo "qkboard: cannot tell the board slots (board/runner/slots.sh)" >&2
		exit 2
	}
	slot=
	while [ -z "$slot" ]; do
		for index in "${!slots[@]}"; do
			exec 9>"$lock_dir/board-slot-$index.lock"
			if flock -n 9; then
				slot=$index
				break
			fi
			exec 9>&-
		done
		[ -n "$slot" ] || sleep 1
	done
	pin=(taskset -c "${slots[$slot]}")
fi

# A background job's stdin is /dev/null unless it is given one.
timeout_options=()
exec 7</dev/null
if [ "$interactive" = 1 ]; then
	timeout_options=(--foreground)
	exec 7<&0
	terminal_settings=$(stty -g 2>/dev/null || true)
fi
timeout ${timeout_options[@]+"${timeout_options[@]}"} --kill-after=10 "$timeout_s" \
	${pin[@]+"${pin[@]}"} qemu-system-arm -M virt -cpu cortex-a15 -smp "$cpus" -m 1G \
	-nographic -no-reboot \
	-nic none \
	-kernel "$kdir/arch/arm/boot/zImage" -initrd "$initramfs" \
	-append "$cmdline" \
	-monitor none -serial "file:$log" \
	-chardev stdio,id=program,signal=off \
	-device virtio-serial-device,max_ports=1 \
	-device virtconsole,chardev=program \
	<&7 &
qemu=$!
interrupted=0
trap 'interrupted=1; kill -TERM "$qemu" 2>/dev/null || true' INT TERM
status=0
while :; do
	wait "$qemu" && status=0 || status=$?
	kill -0 "$qemu" 2>/dev/null || break
done
trap - INT TERM
[ -z "${terminal_settings:-}" ] || stty "$terminal_settings" 2>/dev/null || true
[ "$interrupted" = 0 ] || exit 130
exit "$status"
