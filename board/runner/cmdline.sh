#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the kernel command line of a board run: the console, the debug
# options the tests rely on, and what the init is to do (qk.*).
#
#   board/runner/cmdline.sh [--load NAME]... [--kmemleak] [--interactive]
#                           [--append "KERNEL ARGS"] -- PROGRAM [ARGS...]
#
# --load names a module in /lib/modules for the init to load, in order.
# Lists are comma-separated, and each item is percent-encoded: bytes other
# than [A-Za-z0-9_./:=+@-] become %XX, so blanks, commas and quotes pass
# intact. The ARM kernel keeps 1024 bytes of command line: a longer one
# fails with status 2.
set -euo pipefail

die() { echo "qkboard: $*" >&2; exit 2; }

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

loads=()
kmemleak=0
interactive=0
append=
while [ $# -gt 0 ]; do
	case $1 in
	--load) [ $# -ge 2 ] || die "--load wants a name"; loads+=("$2"); shift 2 ;;
	--kmemleak) kmemleak=1; shift ;;
	--interactive) interactive=1; shift ;;
	--append) [ $# -ge 2 ] || die "--append wants text"; append=$2; shift 2 ;;
	--) shift; break ;;
	*) die "unknown option: $1" ;;
	esac
done
[ $# -ge 1 ] || die "no program"
program=$1
shift

cmdline="console=ttyAMA0 printk.devkmsg=on slab_nomerge slub_debug=A,kmalloc-128 panic=-1"
[ ${#loads[@]} -eq 0 ] || cmdline+=" qk.load=$(encode_list "${loads[@]}")"
cmdline+=" qk.run=$(percent_encode "$program") qk.output=/dev/hvc0"
[ $# -eq 0 ] || cmdline+=" qk.args=$(encode_list "$@")"
[ "$kmemleak" = 0 ] || cmdline+=" qk.kmemleak=1"
[ "$interactive" = 0 ] || cmdline+=" qk.interactive=1"
[ -z "$append" ] || cmdline+=" $append"
[ ${#cmdline} -lt 1024 ] ||
	die "kernel command line too long (${#cmdline} bytes): shorten the arguments"
printf '%s\n' "$cmdline"
