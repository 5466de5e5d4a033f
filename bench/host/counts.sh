#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Counts the instructions of QkGpio's hot paths on the simulated kernel
# with callgrind and prints them per call, one line per operation. Only the
# module's own code counts (its sources, and the kernel headers' inline
# helpers it compiles in); the simulated kernel's services do not, since
# they cost nothing like the real ones. The counts do not vary from run to
# run, so a diff of two outputs shows a hot path that grew.
#
#   bench/host/counts.sh QK_HOST_BENCH [REPEAT]
set -euo pipefail

repo_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

[ $# -ge 1 ] && [ $# -le 2 ] ||
	{ echo "usage: bench/host/counts.sh QK_HOST_BENCH [REPEAT]" >&2; exit 2; }
bench=$1
repeat=${2:-100}
[[ $repeat =~ ^[1-9][0-9]*$ ]] || { echo "REPEAT must be a count" >&2; exit 2; }
command -v valgrind >/dev/null ||
	{ echo "valgrind not found; install it (scripts/deps.sh)" >&2; exit 1; }

work=$(mktemp -d -t qk-host-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

if ! LD_BIND_NOW=1 valgrind --tool=callgrind --instr-atstart=no \
	--callgrind-out-file="$work/callgrind.out" \
	"$bench" "$repeat" >"$work/valgrind.log" 2>&1; then
	cat "$work/valgrind.log" >&2
	exit 1
fi

printf '%-32s %18s\n' "operation ($repeat calls each)" "module instr./call"
# One file per dump, numbered in the order of the dumps (the number ends
# its name: sorted as a number, so that the 10th comes after the 9th); the
# dump's name is the trigger of its client request. The function list gives each
# function's own cost and its file, relative to the directory that
# callgrind_annotate runs in: the repository.
cd "$repo_dir"
for dump in $(ls "$work"/callgrind.out.* |
	awk -F. '{ print $NF, $0 }' | sort -n | cut -d' ' -f2-); do
	name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")
	callgrind_annotate --inclusive=no --threshold=100 --auto=no "$dump" |
		awk -v name="$name" -v repeat="$repeat" '
		/^ *[0-9,]+ +\( *[0-9.]+%\) +(core|exports|device|demux|include|tests\/host\/include)\/[^\/ ]+:/ {
			gsub(/,/, "", $1)
			total += $1
		}
		END { printf "%-32s %18.1f\n", name, total / repeat }'
done
