#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the Python package's board tests (unittest) on the emulated board,
# with Debian 12's armhf Python and the package's wheel (python/board.sh),
# and the test module that calls QkGpio's exports as a kernel module does.
#
#   python/tests/board/run_on_board.sh KMOD [TEST...]
#
# KMOD is a flavour's modules (board/modules.sh FLAVOUR), whose kernel the
# board boots; TESTs are patterns of unittest's -k (Cancelling, ...),
# default all.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

[ $# -ge 1 ] || { echo "usage: python/tests/board/run_on_board.sh KMOD [TEST...]" >&2; exit 2; }
kmod=$1
shift

options=(--kmod "$kmod" --load "$kmod/tests/board/kmod/qkgpio_kapi.ko")
for file in "$here"/*.py "$here"/../shared/*.py; do
	options+=(--with "$file")
done
patterns=()
for test in "$@"; do
	patterns+=(-k "$test")
done
exec "$here/../../board.sh" "${options[@]}" -- -B -m unittest discover -v \
	-s /root ${patterns[@]+"${patterns[@]}"}
