#!/usr/bin/env bash
# Runs the Python package's board tests on the emulated board, with Debian
# 12's own armhf Python (scripts/fetch-debian-python.sh) and the package
# built as a wheel here and unpacked into the image's dist-packages, as
# installing a pure wheel does.
#
#   python/tests/board/run_on_board.sh KMOD [TEST...]
#
# KMOD is a flavour's modules (board/modules.sh FLAVOUR), whose kernel the
# board boots; TESTs are patterns of unittest's -k (Cancelling, ...),
# default all.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../../.." && pwd)
# Debian's Python, whose pip, setuptools and wheel scripts/deps.sh installs.
python=/usr/bin/python3

fail() { echo "${0##*/}: $*" >&2; exit 1; }

[ $# -ge 1 ] || fail "usage: python/tests/board/run_on_board.sh KMOD [TEST...]"
kmod=$1
shift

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
tests=$work/stage/usr/lib/qkgpio-tests
mkdir -p "$site" "$tests"
"$python" -m zipfile -e "$work"/dist/qkgpio-*-py3-none-any.whl "$site"
cp "$here"/*.py "$tests/"

patterns=()
for test in "$@"; do
	patterns+=(-k "$test")
done
"$repo/board/run.sh" --board "$kmod" --timeout 300 \
	--load "$kmod/tests/board/kmod/qkgpio_kapi.ko" \
	--tree "$debian_python" --tree "$work/stage" \
	-- /usr/bin/python3.11 -B -m unittest discover -v \
	-s /usr/lib/qkgpio-tests ${patterns[@]+"${patterns[@]}"}
