#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Boots the emulated board under QEMU, runs one program on it and exits with
# that program's status.
#
#   board/run.sh [--timeout SECONDS] [--append "KERNEL ARGS"] [--log FILE]
#                [--board KMOD_DIR [--qkgpio-unloaded]]
#                [--load MODULE.ko]... [--module MODULE.ko]... [--bin FILE]...
#                [--tree DIR]... [--kmemleak] [--init PATH] [--kernel FLAVOUR]
#                [--alone] [--interactive]
#                -- PROGRAM [ARGS...]
#
# --board     the board's modules from KMOD_DIR, a directory of
#             board/modules.sh: its GPIO controller, QkDemux and QkGpio,
#             loaded at boot before the --load modules; the kernel is that
#             directory's flavour
# --qkgpio-unloaded  QkGpio only in /lib/modules, for the program to load
# --load      put the module in /lib/modules and load it at boot, in order
# --module    only put it in /lib/modules, for the program to load
# --bin       put the file in /bin
# --tree      put what is below DIR at the same paths from the root
# --kmemleak  after the program, report the leaks kmemleak finds
# --init      the PID 1 to use (default: the armhf build of board/init)
# --kernel    the kernel flavour of board/kernel.sh (default: that of
#             --board, else board/flavours.sh's); smp and smp-release boot
#             with two processors
# --alone     the run measures time: no other board runs meanwhile, on
#             this machine (without it, boards run side by side, each on
#             processors of its own)
# --interactive  the program's console is this terminal, input included
# PROGRAM     a path on the board; a bare name means /bin/NAME
#
# The kernel's console goes to the log file (default: a temporary file, kept
# only when the run fails); the program's stdout and stderr go to a console
# of their own, and from there to this script's stdout. The run fails when
# it times out (default 300 s), when the init's status line is missing, or
# when the console shows a fault (board/runner/faults.sh) or, with
# --kmemleak, a leak of the board's modules (board/runner/leaks.sh).
#
# Each step is a script of board/runner/: init.sh builds the default init,
# initramfs.sh packs the files, cmdline.sh writes the kernel command line,
# qemu.sh boots the board in a slot of the machine's processors (slots.sh),
# or alone on the machine.
set -euo pipefail

board_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
runner=$board_dir/runner
. "$board_dir/flavours.sh"

say() { echo "qkboard: $*" >&2; }
die() { say "$*"; exit 2; }
usage() { sed -n '/^#   board/,/^#  *-- PROGRAM/p' "${BASH_SOURCE[0]}" | sed 's/^# //' >&2; exit 2; }

timeout_s=300
append=
log=
init=
kmemleak=0
flavour=
interactive=0
alone=0
board=
qkgpio_loaded=1
files=()
load_names=()

while [ $# -gt 0 ]; do
	case $1 in
	--timeout) [ $# -ge 2 ] || usage; timeout_s=$2; shift 2 ;;
	--append) [ $# -ge 2 ] || usage; append=$2; shift 2 ;;
	--log) [ $# -ge 2 ] || usage; log=$2; shift 2 ;;
	--load) [ $# -ge 2 ] || usage; files+=(--module "$2")
		load_names+=(--load "${2##*/}"); shift 2 ;;
	--module | --bin | --tree) [ $# -ge 2 ] || usage; files+=("$1" "$2"); shift 2 ;;
	--board) [ $# -ge 2 ] || usage; board=$2; shift 2 ;;
	--qkgpio-unloaded) qkgpio_loaded=0; shift ;;
	--init) [ $# -ge 2 ] || usage; init=$2; shift 2 ;;
	--kmemleak) kmemleak=1; shift ;;
	--kernel) [ $# -ge 2 ] || usage; flavour=$2; shift 2 ;;
	--alone) alone=1; shift ;;
	--interactive) interactive=1; shift ;;
	--) shift; break ;;
	*) usage ;;
	esac
done
[ $# -ge 1 ] || usage
program=$1
shift
case $program in
*/*) ;;
*) program=/bin/$program ;;
esac
[[ $timeout_s =~ ^[1-9][0-9]*$ ]] || die "--timeout wants a number of seconds"

# The board's modules go first: everything else loads on top of them.
if [ -n "$board" ]; then
	board_flavour=$(cat "$board/$board_flavour_file" 2>/dev/null) ||
		die "--board $board: not a directory of board/modules.sh"
	[ -z "$flavour" ] || [ "$flavour" = "$board_flavour" ] ||
		die "--kernel $flavour, but the modules of --board $board are for $board_flavour"
	flavour=$board_flavour
	board_files=()
	board_loads=()
	for module in "${board_modules[@]}"; do
		board_files+=(--module "$board/$module")
		[ "$qkgpio_loaded" = 0 ] && [ "$module" = QkGpio.ko ] ||
			board_loads+=(--load "${module##*/}")
	done
	files=("${board_files[@]}" ${files[@]+"${files[@]}"})
	load_names=("${board_loads[@]}" ${load_names[@]+"${load_names[@]}"})
elif [ "$qkgpio_loaded" = 0 ]; then
	die "--qkgpio-unloaded needs --board"
fi
[ -n "$flavour" ] || flavour=$board_default_flavour

work=$(mktemp -d -t qkboard-run.XXXXXX)
trap 'rm -rf "$work"' EXIT

[ -n "$init" ] || init=$("$runner/init.sh")
kdir=$("$board_dir/kernel.sh" "$flavour")
cpus=$(board_cpus "$flavour")

# A kernel whose drivers for the board's devices are modules (Debian's)
# names them in boot-modules/order: they load before any other.
if [ -f "$kdir/boot-modules/order" ]; then
	boot_files=()
	boot_loads=()
	while IFS= read -r module; do
		boot_files+=(--module "$kdir/boot-modules/$module")
		boot_loads+=(--load "$module")
	done <"$kdir/boot-modules/order"
	files=("${boot_files[@]}" ${files[@]+"${files[@]}"})
	load_names=("${boot_loads[@]}" ${load_names[@]+"${load_names[@]}"})
fi

initramfs=$work/initramfs.cpio
"$runner/initramfs.sh" "$initramfs" "$kdir" "$init" ${files[@]+"${files[@]}"}

options=(${load_names[@]+"${load_names[@]}"})
[ "$kmemleak" = 0 ] || options+=(--kmemleak)
[ "$interactive" = 0 ] || options+=(--interactive)
[ -z "$append" ] || options+=(--append "$append")
cmdline=$("$runner/cmdline.sh" ${options[@]+"${options[@]}"} -- "$program" "$@")

keep_log=1
if [ -z "$log" ]; then
	log=$(mktemp -t qkboard-console.XXXXXX.log)
	keep_log=0
fi
: >"$log"

# QEMU runs in the background so that a signal here reaches it at once;
# the terminal stays its stdin.
qemu_options=()
[ "$alone" = 0 ] || qemu_options+=(--alone)
[ "$interactive" = 0 ] || qemu_options+=(--interactive)
"$runner/qemu.sh" "$kdir" "$initramfs" "$cmdline" "$cpus" "$timeout_s" "$log" \
	${qemu_options[@]+"${qemu_options[@]}"} <&0 &
qemu=$!
trap 'kill -TERM "$qemu" 2>/dev/null || true' INT TERM
qemu_status=0
while :; do
	wait "$qemu" && qemu_status=0 || qemu_status=$?
	kill -0 "$qemu" 2>/dev/null || break
done
trap - INT TERM

console=$work/console.txt
tr -d '\r' <"$log" >"$console"

fail() {
	say "$*"
	say "console log: $log"
	keep_log=1
}

faults=$("$runner/faults.sh" "$console") || [ $? = 1 ] || die "cannot scan $log"
if [ "$kmemleak" = 1 ]; then
	leaks=$("$runner/leaks.sh" "$console") || [ $? = 1 ] || die "cannot scan $log"
	[ -z "$leaks" ] || faults+=${faults:+$'\n'}$leaks
fi
status_line=$(grep -aoE 'qkboard: exit status [0-9]+' "$console" | tail -n 1 || true)

result=0
if [ "$qemu_status" = 130 ]; then
	fail "interrupted"
	result=130
elif [ "$qemu_status" = 124 ] || [ "$qemu_status" = 137 ]; then
	fail "timed out after $timeout_s s; the console ended with:"
	tail -n 20 "$console" >&2
	result=124
elif [ -z "$status_line" ]; then
	fail "the board stopped without an exit status (QEMU status $qemu_status); the console ended with:"
	tail -n 20 "$console" >&2
	result=125
else
	result=${status_line##* }
	grep -a 'qkboard: error:' "$console" >&2 || true
fi
if [ -n "$faults" ]; then
	fail "the kernel reported faults:"
	echo "$faults" >&2
	[ "$result" != 0 ] || result=1
fi

if [ "$result" != 0 ] && [ "$keep_log" = 0 ]; then
	say "exit status $result; console log: $log"
	keep_log=1
fi
[ "$keep_log" = 1 ] || rm -f "$log"
exit "$result"
