#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the board slots of this machine, one line each: the processors
# (a taskset list, "0,1,2,3") that a board booted in that slot runs on.
#
#   board/runner/slots.sh [CPULIST]
#
# The processors are those of CPULIST ("0-3,8,10-11", as taskset and
# /proc/PID/status write them), by default those this process may run on,
# in order; each slot takes QKBOARD_SLOT_CPUS of them (default 4), so that
# a guest never competes with another for a processor. There is always one
# slot: on a machine with fewer processors it takes them all, and the
# boards run one after another.
set -euo pipefail

per_slot=${QKBOARD_SLOT_CPUS:-4}
[[ $per_slot =~ ^[1-9][0-9]*$ ]] || {
	echo "QKBOARD_SLOT_CPUS wants a number of processors" >&2
	exit 2
}

[ $# -le 1 ] || {
	echo "usage: board/runner/slots.sh [CPULIST]" >&2
	exit 2
}
allowed=${1:-$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)}
[[ $allowed =~ ^[0-9]+(-[0-9]+)?(,[0-9]+(-[0-9]+)?)*$ ]] || {
	echo "board/runner/slots.sh: not a list of processors: $allowed" >&2
	exit 2
}

# "0-3,8,10-11" as 0 1 2 3 8 10 11.
cpus=()
IFS=, read -ra ranges <<<"$allowed"
for range in "${ranges[@]}"; do
	first=${range%-*}
	last=${range#*-}
	for ((cpu = first; cpu <= last; cpu++)); do
		cpus+=("$cpu")
	done
done

slots=$((${#cpus[@]} / per_slot))
if [ "$slots" = 0 ]; then
	(IFS=,; echo "${cpus[*]}")
	exit 0
fi
for ((slot = 0; slot < slots; slot++)); do
	(IFS=,; echo "${cpus[*]:slot * per_slot:per_slot}")
done
