#!/usr/bin/env bash
# Boots the emulated board under QEMU, runs one program on it and exits with
# that program's status.
#
#   board/run.sh [--timeout SECONDS] [--append "KERNEL ARGS"] [--log FILE]
#                [--load MODULE.ko]... [--module MODULE.ko]... [--bin FILE]...
#                [--kmemleak] [--init PATH] [--kernel FLAVOUR] [--interactive]
#                -- PROGRAM [ARGS...]
#
# --load      put the module in /lib/modules and load it at boot, in order
# --module    only put it in /lib/modules, for the program to load
# --bin       put the file in /bin
# --kmemleak  after the program, report the leaks kmemleak finds
# --init      the PID 1 to use (default: the armhf build of board/init)
# --kernel    the kernel flavour of board/kernel.sh (default debug); smp
#             boots with two processors
# --interactive  the program's console is this terminal, input included
# PROGRAM     a path on the board; a bare name means /bin/NAME
#
# The kernel's console goes to the log file (default: a temporary file, kept
# only when the run fails); the program's stdout and stderr go to a console
# of their own, and from there to this script's stdout. The run fails when
# it times out (default 300 s), when the init's status line is missing, or
# when the console shows a kernel warning, a BUG (KASAN, sleeping in atomic
# context), an oops or panic, a lockdep report or, with --kmemleak, a leak
# in QkGpio, QkDemux or qkboard_gpio.
set -euo pipefail

board_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_dir=$(dirname "$board_dir")

say() { echo "qkboard: $*" >&2; }
die() { say "$*"; exit 2; }
usage() { sed -n '/^#   board/,/^#  *-- PROGRAM/p' "${BASH_SOURCE[0]}" | sed 's/^# //' >&2; exit 2; }

timeout_s=300
append=
log=
init=
kmemleak=0
flavour=debug
interactive=0
loads=()
modules=()
bins=()

while [ $# -gt 0 ]; do
	case $1 in
	--timeout) [ $# -ge 2 ] || usage; timeout_s=$2; shift 2 ;;
	--append) [ $# -ge 2 ] || usage; append=$2; shift 2 ;;
	--log) [ $# -ge 2 ] || usage; log=$2; shift 2 ;;
	--load) [ $# -ge 2 ] || usage; loads+=("$2"); shift 2 ;;
	--module) [ $# -ge 2 ] || usage; modules+=("$2"); shift 2 ;;
	--bin) [ $# -ge 2 ] || usage; bins+=("$2"); shift 2 ;;
	--init) [ $# -ge 2 ] || usage; init=$2; shift 2 ;;
	--kmemleak) kmemleak=1; shift ;;
	--kernel) [ $# -ge 2 ] || usage; flavour=$2; shift 2 ;;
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

work=$(mktemp -d -t qkboard-run.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The file list of the initramfs, in usr/gen_init_cpio's format.
cpio_list=$work/initramfs.list
declare -A board_paths=()

add_file() {
	local source=$1 target=$2 mode=$3

	[ -f "$source" ] || die "no such file: $source"
	[[ $source != *[[:space:]]* ]] || die "blank in path: $source"
	[[ ${target##*/} =~ ^[A-Za-z0-9][A-Za-z0-9._+-]*$ ]] ||
		die "unusable file name on the board: ${target##*/}"
	[ -z "${board_paths[$target]:-}" ] ||
		die "$target given twice: ${board_paths[$target]} and $source"
	board_paths[$target]=$source
	echo "file $target $(realpath "$source") $mode 0 0" >>"$cpio_list"
}

# A safe encoding of a value on the kernel command line: bytes other than
# [A-Za-z0-9_./:=+@-] become %XX, so blanks, commas and quotes pass intact.
percent_encode() {
	local LC_ALL=C text=$1 encoded='' char i

	for ((i = 0; i < ${#text}; i++)); do
		char=${text:i:1}
		case $char in
		[A-Za-z0-9_./:=+@-]) encoded+=$char ;;
		*) printf -v char '%%%02X' "'$char"; encoded+=$char ;;
		esac
	done
	printf '%s' "$encoded"
}

encode_list() {
	local item list='' sep=''

	for item in "$@"; do
		list+=$sep$(percent_encode "$item")
		sep=,
	done
	printf '%s' "$list"
}

# The default init is built here when needed; the build is a no-op when
# nothing changed.
if [ -z "$init" ]; then
	build=$repo_dir/build/armhf
	init=$build/board/init/qkboard-init
	mkdir -p "$build"
	{
		# Runs started together build it once.
		flock 9
		[ -f "$build/CMakeCache.txt" ] ||
			cmake -S "$repo_dir" -B "$build" \
				-DCMAKE_TOOLCHAIN_FILE="$repo_dir/cmake/armhf-toolchain.cmake"
		cmake --build "$build" --target qkboard-init
	} 9>"$build/.qkboard-init.lock" >"$work/init-build.log" 2>&1 || {
		cat "$work/init-build.log" >&2
		die "cannot build $init"
	}
fi

kdir=$("$board_dir/kernel.sh" "$flavour")
cpus=1
[ "$flavour" != smp ] || cpus=2

cat >"$cpio_list" <<'EOF'
dir /dev 0755 0 0
nod /dev/console 0600 0 0 c 5 1
dir /proc 0755 0 0
dir /sys 0755 0 0
dir /bin 0755 0 0
dir /lib 0755 0 0
dir /lib/modules 0755 0 0
dir /tmp 1777 0 0
EOF
add_file "$init" /init 0755
for f in ${bins[@]+"${bins[@]}"}; do
	add_file "$f" "/bin/${f##*/}" 0755
done
load_names=()
for f in ${loads[@]+"${loads[@]}"}; do
	add_file "$f" "/lib/modules/${f##*/}" 0644
	load_names+=("${f##*/}")
done
for f in ${modules[@]+"${modules[@]}"}; do
	add_file "$f" "/lib/modules/${f##*/}" 0644
done

initramfs=$work/initramfs.cpio
"$kdir/usr/gen_init_cpio" "$cpio_list" >"$initramfs" ||
	die "cannot build the initramfs"

cmdline="console=ttyAMA0 printk.devkmsg=on slab_nomerge slub_debug=A,kmalloc-128 panic=-1"
[ ${#load_names[@]} -eq 0 ] ||
	cmdline+=" qk.load=$(encode_list "${load_names[@]}")"
cmdline+=" qk.run=$(percent_encode "$program") qk.output=/dev/hvc0"
[ $# -eq 0 ] || cmdline+=" qk.args=$(encode_list "$@")"
[ "$kmemleak" = 0 ] || cmdline+=" qk.kmemleak=1"
[ "$interactive" = 0 ] || cmdline+=" qk.interactive=1"
[ -z "$append" ] || cmdline+=" $append"
# The ARM kernel keeps 1024 bytes of command line.
[ ${#cmdline} -lt 1024 ] ||
	die "kernel command line too long (${#cmdline} bytes): shorten the arguments"

keep_log=1
if [ -z "$log" ]; then
	log=$(mktemp -t qkboard-console.XXXXXX.log)
	keep_log=0
fi
: >"$log"

# One board at a time on this machine: two guests on a loaded host print
# timer warnings that break the tests matching log lines.
board_lock=${XDG_CACHE_HOME:-$HOME/.cache}/qkgpio/board.lock
mkdir -p "${board_lock%/*}"
exec 8>"$board_lock"
flock 8

# The console goes to the log; the program's own console (hvc0 on the
# board) is QEMU's stdio, hence this script's stdout. The board has no
# network: without a NIC, QEMU needs no network boot ROM either.
# Interactive: QEMU reads the terminal, so it must stay in the terminal's
# foreground process group (timeout --foreground), and the terminal's
# settings are put back afterwards whatever ends QEMU.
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
qemu_status=0
while :; do
	wait "$qemu" && qemu_status=0 || qemu_status=$?
	kill -0 "$qemu" 2>/dev/null || break
done
trap - INT TERM
[ -z "${terminal_settings:-}" ] || stty "$terminal_settings" 2>/dev/null || true

console=$work/console.txt
tr -d '\r' <"$log" >"$console"

fail() {
	say "$*"
	say "console log: $log"
	keep_log=1
}

# The line numbers of the kernel's own warning that the smp flavour prints
# with the irqs-off tracer on: an idle CPU's interrupt entry ends a timed
# stretch, whose lock's lockdep tracepoint warns that RCU is not watching.
# Only that whole trace is spared: warning line, tracer caller and idle
# loop, within one cut-here block.
known_kernel_warnings() {
	awk '
		/-+\[ cut here \]-+/ { warning = 0; tracer = 0; idle = 0; next }
		/WARNING: CPU: [0-9]+ PID: 0 at include\/trace\/events\/lock\.h:[0-9]+ lock_(acquire|release)\+/ {
			warning = NR; next
		}
		!warning { next }
		/ stop_critical_timing from trace_hardirqs_on\+/ { tracer = 1 }
		/ from do_idle\+/ { idle = 1 }
		/---\[ end trace [0-9a-f]+ \]---/ {
			if (tracer && idle)
				print warning
			warning = 0
		}' "$1"
}

faults=$(grep -naE \
	'WARNING:|BUG:|INFO: |Oops|Unable to handle kernel|Kernel panic|kernel BUG|Internal error:|UBSAN:|possible (circular|recursive) locking|inconsistent lock state' \
	"$console" |
	awk -F: -v known="$(known_kernel_warnings "$console")" '
		BEGIN { n = split(known, lines, "\n"); for (i = 1; i <= n; i++) skip[lines[i]] }
		!($1 in skip)' || true)
# A leaked object counts when its backtrace names one of the board's modules,
# or holds a module address that no longer resolves (code of a module that
# was unloaded, or its init code).
if [ "$kmemleak" = 1 ]; then
	leaks=$(awk '
		function flush() { if (ours) print object; object = ""; ours = 0 }
		/qkboard: kmemleak report begin/ { report = 1; next }
		/qkboard: kmemleak report end/ { flush(); report = 0; next }
		!report { next }
		/unreferenced object/ { flush(); object = $0; next }
		{
			object = object "\n" $0
			if ($0 ~ /\[(QkGpio|QkDemux|qkboard_gpio)\]/ ||
			    $0 ~ /\] 0xbf[0-9a-f]+$/)
				ours = 1
		}' "$console")
	[ -z "$leaks" ] || faults+=${faults:+$'\n'}$leaks
fi
status_line=$(grep -aoE 'qkboard: exit status [0-9]+' "$console" | tail -n 1 || true)

result=0
if [ "$interrupted" = 1 ]; then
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
