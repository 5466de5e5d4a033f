#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Boots the emulated board under QEMU, one board at a time on this machine,
# and exits when QEMU does.
#
#   board/runner/qemu.sh KDIR INITRAMFS CMDLINE CPUS TIMEOUT LOG [--interactive]
#
# The kernel's console (the board's serial port) goes to LOG; the program's
# own console (hvc0 on the board) is QEMU's stdio, hence this script's
# stdout. The board has no network: without a NIC, QEMU needs no network
# boot ROM either. Exit status: QEMU's; 124 (or 137) when TIMEOUT seconds
# passed; 130 when interrupted.
# --interactive: QEMU reads this terminal, so it must stay in the
# terminal's foreground process group (timeout --foreground), and the
# terminal's settings are put back afterwards whatever ends QEMU.
set -euo pipefail

[ $# -eq 6 ] || { [ $# -eq 7 ] && [ "$7" = --interactive ]; } || {
	echo "usage: board/runner/qemu.sh KDIR INITRAMFS CMDLINE CPUS TIMEOUT LOG [--interactive]" >&2
	exit 2
}
kdir=$1 initramfs=$2 cmdline=$3 cpus=$4 timeout_s=$5 log=$6
interactive=0
[ $# -lt 7 ] || interactive=1

# One board at a time on this machine: two guests on a loaded host print
# timer warnings that break the tests matching log lines.
board_lock=${XDG_CACHE_HOME:-$HOME/.cache}/qkgpio/board.lock
mkdir -p "${board_lock%/*}"
exec 8>"$board_lock"
flock 8

# A background job's stdin is /dev/null unless it is given one.
timeout_options=()
exec 7</dev/null
if [ "$interactive" = 1 ]; then
	timeout_options=(--foreground)
	exec 7<&0
	terminal_settings=$(stty -g 2>/dev/null || true)
fi
timeout ${timeout_options[@]+"${timeout_options[@]}"} --kill-after=10 "$timeout_s" \
	qemu-system-arm -M virt -cpu cortex-a15 -smp "$cpus" -m 1G \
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
