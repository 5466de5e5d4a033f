#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs Python on the emulated board: Debian 12's own armhf Python
# (scripts/fetch-debian-python.sh), with the package qkgpio built here as a
# wheel and unpacked into the board's dist-packages, as installing a pure
# wheel does.
#
#   python/board.sh [--kmod DIR] [--load MODULE.ko]... [--with FILE]...
#                   -- PYTHON-ARGS...
#
# --kmod   the board's modules, a directory of board/modules.sh (default
#          build/kmod/510, which make board-modules builds); the board
#          boots that directory's flavour
# --load   one more module to load at boot
# --with   put FILE in /root on the board
# The board runs /usr/bin/python3.11 PYTHON-ARGS and the exit status is
# its own (board/run.sh). For example:
#
#   python/board.sh --with example.py -- /root/example.py
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Debian's Python, whose pip scripts/deps.sh installs.
python=/usr/bin/python3

fail() { echo "${0##*/}: $*" >&2; exit 1; }
usage() { sed -n '/^#   python/,/^#  *-- PYTHON/p' "${BASH_SOURCE[0]}" | sed 's/^# //' >&2; exit 2; }

kmod=$repo/build/kmod/510
loads=()
files=()
while [ $# -gt 0 ]; do
	case $1 in
	--kmod) [ $# -ge 2 ] || usage; kmod=$2; shift 2 ;;
	--load) [ $# -ge 2 ] || usage; loads+=(--load "$2"); shift 2 ;;
	--with) [ $# -ge 2 ] || usage; files+=("$2"); shift 2 ;;
	--) shift; break ;;
	*) usage ;;
	esac
done
[ $# -ge 1 ] || usage
[ -f "$kmod/QkGpio.ko" ] || fail "no modules in $kmod: run make board-modules"

work=$(mktemp -d -t qkgpio-python-board.XXXXXX)
trap 'rm -rf "$work"' EXIT

debian_python=$("$repo/scripts/fetch-debian-python.sh" \
	"${XDG_CACHE_HOME:-$HOME/.cache}/qkgpio")

# The wheel, built offline from a copy of the package and the project's
# VERSION, so that the build leaves nothing in the source tree.
mkdir -p "$work/src"
cp "$repo/VERSION" "$work/src/"
cp -r "$repo/python" "$work/src/python"
rm -rf "$work/src/python/build" "$work/src/python"/*.egg-info
find "$work/src/python" -name __pycache__ -prune -exec rm -rf {} +
"$python" -m pip wheel -q --no-build-isolation --no-deps --no-index \
	-w "$work/dist" "$work/src/python" >"$work/wheel.log" 2>&1 ||
	{ cat "$work/wheel.log" >&2; fail "the wheel does not build"; }
site=$work/stage/usr/lib/python3/dist-packages
mkdir -p "$site" "$work/stage/root"
"$python" -m zipfile -e "$work"/dist/qkgpio-*-py3-none-any.whl "$site"
for file in ${files[@]+"${files[@]}"}; do
	cp "$file" "$work/stage/root/"
done

"$repo/board/run.sh" --board "$kmod" ${loads[@]+"${loads[@]}"} \
	--tree "$debian_python" --tree "$work/stage" \
	-- /usr/bin/python3.11 "$@"
