#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the board benchmark on the emulated board and prints its table.
#
#   bench/board/run.sh [--kernel FLAVOUR] [--share] [--sleeping]
#                      [--parallel|--edges] [ROUNDS [CALLS]]
#
# FLAVOUR is a kernel flavour of board/kernel.sh (default 510-release, the
# target's Linux 5.10 without the debug options, whose figures mean
# something; release is 6.1's, smp-release the two-processor one, debian
# and debian-rt Debian 11's own kernels, 510-rt 5.10 with PREEMPT_RT and
# the debug options); the modules are that flavour's, from
# board/modules.sh, which builds them, or from the directory KMOD names.
# --sleeping boots the board's GPIO controller as one that sleeps
# (qkboard_gpio.sleeping=1), for --edges: the other figures call the
# reference device, which does not use the _cansleep calls.
# ARMHF_BUILD names the armhf build that holds the benchmark program and the
# init (default build/armhf). The board has the machine to itself, as a run
# that measures time must (board/run.sh --alone); --share runs it beside
# other boards instead, for a smoke run whose figures nobody reads.
set -euo pipefail

repo_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
armhf=${ARMHF_BUILD:-$repo_dir/build/armhf}
flavour=510-release
alone=(--alone)
append=()
while [ $# -gt 0 ]; do
	case $1 in
	--kernel)
		[ $# -ge 2 ] || { echo "usage: bench/board/run.sh [--kernel FLAVOUR] [--share] [--sleeping] [--parallel|--edges] [ROUNDS [CALLS]]" >&2; exit 2; }
		flavour=$2
		shift 2 ;;
	--share)
		alone=()
		shift ;;
	--sleeping)
		append=(--append qkboard_gpio.sleeping=1)
		shift ;;
	*)
		break ;;
	esac
done

kmod=${KMOD:-$("$repo_dir/board/modules.sh" "$flavour")}
exec "$repo_dir/board/run.sh" --kernel "$flavour" --timeout 1800 \
	${alone[@]+"${alone[@]}"} ${append[@]+"${append[@]}"} \
	--init "$armhf/board/init/qkboard-init" --board "$kmod" \
	--module "$kmod/board/limit/qkboard_limit.ko" \
	--module "$kmod/board/probe/qkboard_probe.ko" \
	--module "$kmod/bench/board/kmod/qkbench_setter.ko" \
	--bin "$armhf/bench/qkgpio-bench" \
	-- /bin/qkgpio-bench "$@"
