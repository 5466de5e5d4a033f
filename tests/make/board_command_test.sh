#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make board CMD=...: the command line runs in the board's shell with
# QkGpio loaded and qkgpio on the PATH; its output is make's stdout, and a
# failing command fails make with its status. The pieces are those that
# make test built, so nothing is rebuilt under the other tests' feet.
set -uo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d -t qkgpio-board-cmd.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

# check NAME CMD STATUS STDOUT STDERR_PATTERN: make's status, its exact
# stdout (the board's program console: the command's stdout and stderr),
# and a pattern of its stderr, or an empty stderr for an empty pattern.
check() {
	local name=$1 cmd=$2 status=$3 stdout=$4 stderr=$5 got=0

	make -s -C "$repo" -o shell-build board CMD="$cmd" \
		>"$work/out" 2>"$work/err" || got=$?
	if [ "$got" != "$status" ] ||
	   [ "$(cat "$work/out")" != "$stdout" ] ||
	   { [ -z "$stderr" ] && [ -s "$work/err" ]; } ||
	   { [ -n "$stderr" ] && ! grep -qE -- "$stderr" "$work/err"; }; then
		echo "FAIL $name: status $got (want $status)" >&2
		echo "--- stdout:"; cat "$work/out"
		echo "--- stderr:"; cat "$work/err"
		failures=$((failures + 1))
	else
		echo "ok: $name"
	fi
}

check "claim and read through the device" \
	'qkgpio request GPIO3_B5 audio && qkgpio set-direction 0x1 out high && qkgpio read 0x1 && test -c /dev/qk_gpio' \
	0 $'0x1\nhigh' ''
check "blanks, quotes and commas pass intact" \
	"echo \"a  b\" 'c,d'" 0 'a  b c,d' ''
check "the command's failure fails make" \
	'echo before; exit 3' 2 'before' 'Error 3'
check "the module's refusal is the tool's status 1" \
	'qkgpio cancel 0x3E7 2>/dev/null' 2 '' 'Error 1'
check "no command is a usage error" '' 2 '' "usage: make board CMD='qkgpio list'"

[ "$failures" = 0 ]
