#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Scans a board's console for the kernel's fault reports and prints the
# lines that show one, with their line numbers ("N:text").
#
#   board/runner/faults.sh CONSOLE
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
# Nor is the kernel's "hrtimer: interrupt took N ns", which has none of the
# markers either: one timer interrupt found its timers due again three
# times over and gave up for a while. On the emulated board that is the
# host keeping the processor from running, or the masked-stretch probe's
# 100 us timer on a slow debug kernel right after a long masked stretch;
# the kernel goes on by itself, and neither is a fault of its code or of a
# module's. The kernel says it once a boot.
set -euo pipefail

[ $# -eq 1 ] && [ -f "$1" ] || {
	echo "usage: board/runner/faults.sh CONSOLE" >&2
	exit 2
}
console=$1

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

faults=$(tr -d '\r' <"$console" | grep -naE \
	'WARNING:|BUG:|INFO: |Oops|Unable to handle kernel|Kernel panic|kernel BUG|Internal error:|UBSAN:|possible (circular|recursive) locking|inconsistent lock state' |
	awk -F: -v known="$(known_kernel_warnings)" '
		BEGIN { n = split(known, lines, "\n"); for (i = 1; i <= n; i++) skip[lines[i]] }
		!($1 in skip)' || true)
[ -n "$faults" ] || exit 0
printf '%s\n' "$faults"
exit 1
