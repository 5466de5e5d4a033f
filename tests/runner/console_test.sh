#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The board runner's console scanners against recorded consoles: each
# fixture consoles/NAME.txt gives exactly the lines of NAME.faults from
# board/runner/faults.sh and of NAME.leaks from board/runner/leaks.sh, or
# none when there is no such file (exit status 1 with lines, 0 without).
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
runner=$here/../../board/runner
consoles=$here/consoles

# NAME | text the console must hold, so that a passing case shows that
# the scanner let it pass (empty: nothing to show)
cases=(
	'clean-boot|qkboard: kmemleak report end'
	'smp-boot|RCU lockdep checking is enabled.'
	'rt-boot|No expedited grace period (rcu_normal_after_boot).'
	'duplicate-filename|cannot create duplicate filename'
	'tracer-idle-warning|at include/trace/events/lock.h:24 lock_acquire'
	'tracer-busy-warning|'
	'tracer-idle-warning-510-rt|(tracer_hardirqs_on) from'
	'tracer-busy-warning-510-rt|'
	'warning|'
	'sleep-in-atomic|'
	'sleep-in-atomic-rt|'
	'lock-nesting-rt|'
	'kasan|'
	'lockdep|'
	'lockdep-510|'
	'kmemleak-unloaded|'
	'kmemleak-unloaded-510|'
	'kmemleak-named|'
	'kmemleak-foreign|unreferenced object'
	'timer-interrupt-took|hrtimer: interrupt took 180336 ns'
)

failed=0
fail() {
	echo "FAIL $1: $2"
	failed=1
}

for entry in "${cases[@]}"; do
	IFS='|' read -r name held <<<"$entry"
	console=$consoles/$name.txt
	if [ -n "$held" ] && ! grep -qF -- "$held" "$console"; then
		fail "$name" "the console lacks \"$held\""
		continue
	fi
	ok=1
	for scanner in faults leaks; do
		expected=$consoles/$name.$scanner
		status=0
		actual=$("$runner/$scanner.sh" "$console") || status=$?
		if [ -f "$expected" ]; then
			want_status=1
			want=$(cat "$expected")
		else
			want_status=0
			want=
		fi
		if [ "$status" != "$want_status" ]; then
			fail "$name" "$scanner.sh exited $status, expected $want_status"
			ok=0
		fi
		if [ "$actual" != "$want" ]; then
			fail "$name" "$scanner.sh printed other lines:"
			diff <(printf '%s\n' "$want") <(printf '%s\n' "$actual") | sed 's/^/    /'
			ok=0
		fi
	done
	[ "$ok" = 0 ] || echo "ok   $name"
done
exit "$failed"
