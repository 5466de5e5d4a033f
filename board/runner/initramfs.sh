#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Assembles the board's initramfs: the init as /init, programs and data in
# /bin, modules in /lib/modules, and whole trees at the root.
#
#   board/runner/initramfs.sh OUTPUT KDIR INIT [--bin FILE]... [--module FILE]...
#                             [--tree DIR]...
#
# KDIR is the kernel tree whose usr/gen_init_cpio writes the archive. Each
# file keeps its name on the board; a name must be plain ([A-Za-z0-9._+-],
# not starting with a punctuation mark) and may be given once. A tree's
# directories, files and symbolic links land at their paths below DIR
# (DIR/usr/bin/x is /usr/bin/x), with their modes; its paths must hold no
# blank, and a file or link may come from one place only.
set -euo pipefail

say() { echo "qkboard: $*" >&2; }
die() { say "$*"; exit 2; }

[ $# -ge 3 ] || die "usage: board/runner/initramfs.sh OUTPUT KDIR INIT [--bin FILE]... [--module FILE]..."
output=$1
kdir=$2
init=$3
shift 3

list=$(mktemp -t qkboard-initramfs.XXXXXX)
trap 'rm -f "$list" "$list.tree" "$list.new"' EXIT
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

# A tree's entries: directories the list does not have yet, then files and
# links, parents before children as find walks.
add_tree() {
	local tree

	[ -d "$1" ] || die "no such directory: $1"
	tree=$(realpath "$1")
	[[ $tree != *[[:space:]]* ]] || die "blank in path: $tree"
	[ -z "$(find "$tree" -name '*[[:space:]]*' -print -quit)" ] ||
		die "blank in a path below $tree"
	find "$tree" -mindepth 1 \( -type d -printf 'dir /%P %m 0 0\n' \) \
		-o \( -type f -printf 'file /%P %p %m 0 0\n' \) \
		-o \( -type l -printf 'slink /%P %l 777 0 0\n' \) \
		-o -printf 'other /%P\n' >"$list.tree"
	! grep -m 1 '^other ' "$list.tree" >&2 || die "neither file, directory nor link in $tree"
	awk 'NR == FNR { if ($1 == "dir") known[$2] = 1; next }
		$1 != "dir" || !known[$2]++' "$list" "$list.tree" >"$list.new"
	cat "$list.new" >>"$list"
	rm -f "$list.tree" "$list.new"
}

add_file "$init" /init 0755
while [ $# -gt 0 ]; do
	[ $# -ge 2 ] || die "$1 wants a file"
	case $1 in
	--bin) add_file "$2" "/bin/${2##*/}" 0755 ;;
	--module) add_file "$2" "/lib/modules/${2##*/}" 0644 ;;
	--tree) add_tree "$2" ;;
	*) die "unknown option: $1" ;;
	esac
	shift 2
done

twice=$(awk '$1 != "dir" && seen[$2]++ { print $2; exit }' "$list")
[ -z "$twice" ] || die "$twice given twice"
"$kdir/usr/gen_init_cpio" "$list" >"$output" || die "cannot build the initramfs"
