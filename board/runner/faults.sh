#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Scans a board's console for the kernel's fault reports and prints the
# lines that show one, with their line numbers ("N:text").
#
#   board/runner/faults.sh [--timed] CONSOLE
#
# Exit status: 0 when the console shows no fault, 1 when it shows one, 2 on
# bad usage. Faults: a warning, a BUG (KASAN, sleeping in atomic context),
# an INFO: report (hung task, RCU stall), an oops, a panic, UBSAN, and
# lockdep's reports. Not faults: lines without those markers, such as
# sysfs's stack dump for a duplicate file name or the boot line "RCU
# lockdep checking is enabled.", and the kernel's own warning of the smp
# and 510-rt flavours with the irqs-off tracer on (below). Carriage returns
# are ignored.
#
# The kernel's "hrtimer: interrupt took N ns" says that the host kept the
# emulated processor from running for a while in the middle of a timer
# interrupt: the kernel's and the modules' code did nothing wrong, and
# the kernel goes on by itself. Of a run that measures no time it is not a
# fault. --timed: the run measures time (board/run.sh --alone), and then
# that line is one once the program runs (after the init's "qkboard:
# running"), since the figures it took include the host's stall; one
# during the boot touches no figure. The kernel says it once a boot.
set -euo pipefail

timed=0
if [ "${1:-}" = --timed ]; then
	timed=1
	shift
fi
[ $# -eq 1 ] && [ -f "$1" ] || {
	echo "usage: board/runner/faults.sh [--timed] CONSOLE" >&2
	exit 2
}
console=$1

# The kernel's own line, whole: its time stamp and nothing after the count.
host_stall='^(\[ *[0-9]+\.[0-9]+\] )?hrtimer: interrupt took [0-9]+ ns$'

# The line numbers of the kernel's own warning that the smp flavour (6.1)
# and the 510-rt flavour (5.10 with tree RCU) print with the irqs-off tracer
# on: an idle CPU's interrupt entry ends a timed stretch, whose lock's
# lockdep tracepoint warns that RCU is not watching. Only that whole trace
# is spared: warning line, tracer caller and idle loop, within one cut-here
# block. 6.1 writes a frame as "caller from callee+off", 5.10 as
# "[<addr>] (caller) from [<addr>] (callee+off)", where the tracer's
# stop_critical_timing is inlined into tracer_hardirqs_on.
known_kernel_warnings() {
	tr -d '\r' <"$console" | awk '
		/-+\[ cut here \]-+/ { warning = 0; tracer = 0; idle = 0; next }
		/WARNING: CPU: [0-9]+ PID: 0 at include\/trace\/events\/lock\.h:[0-9]+ lock_(acquire|release)\+/ {
			warning = NR; next
		}
		!warning { next }
		/ stop_critical_timing from trace_hardirqs_on\+/ ||
		/\(tracer_hardirqs_on\) from \[<[0-9a-f]+>\] \(trace_hardirqs_on\+/ {
			tracer = 1
		}
		/ from (\[<[0-9a-f]+>\] \()?do_idle\+/ { idle = 1 }
		/---\[ end trace [0-9a-f]+ \]---/ {
			if (tracer && idle)
				print warning
			warning = 0
		}'
}

# The line numbers and lines of the host's stalls once the program runs.
host_stalls() {
	local start
	start=$(tr -d '\r' <"$console" | grep -naF -m 1 'qkboard: running ' |
		cut -d: -f1 || true)
	[ -n "$start" ] || return 0
	tr -d '\r' <"$console" | grep -naE "$host_stall" |
		awk -F: -v start="$start" '$1 > start' || true
}

faults=$({
	tr -d '\r' <"$console" | grep -naE \
		'WARNING:|BUG:|INFO: |Oops|Unable to handle kernel|Kernel panic|kernel BUG|Internal error:|UBSAN:|possible (circular|recursive) locking|inconsistent lock state' |
		awk -F: -v known="$(known_kernel_warnings)" '
			BEGIN { n = split(known, lines, "\n"); for (i = 1; i <= n; i++) skip[lines[i]] }
			!($1 in skip)' || true
	[ "$timed" = 0 ] || host_stalls
} | sort -t: -k1,1n)
[ -n "$faults" ] || exit 0
printf '%s\n' "$faults"
exit 1
