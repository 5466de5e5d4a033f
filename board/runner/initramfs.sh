#!/usr/bin/env bash
# Assembles the board's initramfs: the init as /init, programs and data in
# /bin, modules in /lib/modules.
#
#   board/runner/initramfs.sh OUTPUT KDIR INIT [--bin FILE]... [--module FILE]...
#
# KDIR is the kernel tree whose usr/gen_init_cpio writes the archive. Each
# file keeps its name on the board; a name must be plain ([A-Za-z0-9._+-],
# not starting with a punctuation mark) and may be given once.
set -euo pipefail

say() { echo "qkboard: $*" >&2; }
die() { say "$*"; exit 2; }

[ $# -ge 3 ] || die "usage: board/runner/initramfs.sh OUTPUT KDIR INIT [--bin FILE]... [--module FILE]..."
output=$1
kdir=$2
init=$3
shift 3

list=$(mktemp -t qkboard-initramfs.XXXXXX)
trap 'rm -f "$list"' EXIT
declare -A board_paths=()

# The file list, in usr/gen_init_cpio's format.
cat >"$list" <<'LIST'
dir /dev 0755 0 0
nod /dev/console 0600 0 0 c 5 1
dir /proc 0755 0 0
dir /sys 0755 0 0
dir /bin 0755 0 0
dir /lib 0755 0 0
dir /lib/modules 0755 0 0
dir /tmp 1777 0 0
LIST

add_file() {
	local source=$1 target=$2 mode=$3

	[ -f "$source" ] || die "no such file: $source"
	[[ $source != *[[:space:]]* ]] || die "blank in path: $source"
	[[ ${target##*/} =~ ^[A-Za-z0-9][A-Za-z0-9._+-]*$ ]] ||
		die "unusable file name on the board: ${target##*/}"
	[ -z "${board_paths[$target]:-}" ] ||
		die "$target given twice: ${board_paths[$target]} and $source"
	board_paths[$target]=$source
	echo "file $target $(realpath "$source") $mode 0 0" >>"$list"
}

add_file "$init" /init 0755
while [ $# -gt 0 ]; do
	[ $# -ge 2 ] || die "$1 wants a file"
	case $1 in
	--bin) add_file "$2" "/bin/${2##*/}" 0755 ;;
	--module) add_file "$2" "/lib/modules/${2##*/}" 0644 ;;
	*) die "unknown option: $1" ;;
	esac
	shift 2
done

"$kdir/usr/gen_init_cpio" "$list" >"$output" || die "cannot build the initramfs"
