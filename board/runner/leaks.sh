#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the objects of a board's kmemleak report that the board's own
# modules leaked, each with its backtrace.
#
#   board/runner/leaks.sh CONSOLE
#
# The report is what the init logs between "qkboard: kmemleak report begin"
# and "... end" (qk.kmemleak=1). An object counts when its backtrace names
# QkGpio, QkDemux or qkboard_gpio, or holds a module address that no longer
# resolves (code of a module that was unloaded, or its init code). Exit
# status: 0 when none counts, 1 when one does, 2 on bad usage.
set -euo pipefail

[ $# -eq 1 ] && [ -f "$1" ] || {
	echo "usage: board/runner/leaks.sh CONSOLE" >&2
	exit 2
}

leaks=$(tr -d '\r' <"$1" | awk '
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
	}')
[ -n "$leaks" ] || exit 0
printf '%s\n' "$leaks"
exit 1
