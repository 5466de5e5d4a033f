#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# board/runner/slots.sh cuts a list of processors into board slots: each
# case gives the list, the processors per slot and the slots it must print
# (one per line, "/" between them here), or "usage" for a refusal.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
slots=$here/../../board/runner/slots.sh

# CPULIST | per slot | slots
cases=(
	'0-14|4|0,1,2,3/4,5,6,7/8,9,10,11'
	'0-7|4|0,1,2,3/4,5,6,7'
	'0,1|4|0,1'
	'5|4|5'
	'0-3,8,10-12|4|0,1,2,3/8,10,11,12'
	'0-5,9|2|0,1/2,3/4,5'
	'2-4|1|2/3/4'
	'0-3|0|usage'
	'0-3|x|usage'
	'0-3,|4|usage'
	'a-b|4|usage'
)

failed=0
for entry in "${cases[@]}"; do
	IFS='|' read -r list per_slot want <<<"$entry"
	status=0
	actual=$(QKBOARD_SLOT_CPUS=$per_slot "$slots" "$list" 2>/dev/null) || status=$?
	if [ "$want" = usage ]; then
		[ "$status" = 2 ] && [ -z "$actual" ] && result=ok || result=FAIL
	else
		[ "$status" = 0 ] && [ "$actual" = "${want//\//$'\n'}" ] &&
			result=ok || result=FAIL
	fi
	echo "$result $list, $per_slot a slot: $(echo $actual | tr ' ' /) (want $want)"
	[ "$result" = ok ] || failed=1
done
exit "$failed"
