#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's Python example is python/examples/amplifier.py, and on the
# board, with Debian's armhf Python, it prints exactly the output that the
# README shows for it.
#
#   python/tests/readme_example_test.sh KMOD
#
# KMOD is a flavour's modules (board/modules.sh FLAVOUR).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ $# -eq 1 ] || { echo "usage: python/tests/readme_example_test.sh KMOD" >&2; exit 2; }
kmod=$1
example=$repo/python/examples/amplifier.py

# block N: the Nth fenced block after the marker line.
block() {
	awk -v wanted="$1" '/<!-- python example -->/ { marked = 1; next }
		marked && /^```/ { if (inside) { inside = 0; if (n == wanted) exit; next }
				   n++; inside = 1; next }
		inside && n == wanted { print }' "$repo/README.md"
}

script=$(block 1)
[ "$script" = "$(cat "$example")" ] ||
	{ echo "the README's script differs from $example:" >&2
	  diff <(echo "$script") "$example" >&2 || true; exit 1; }
expected=$(block 2)
[ -n "$expected" ] || { echo "the README shows no output of the example" >&2; exit 1; }

actual=$("$repo/python/board.sh" --kmod "$kmod" --with "$example" \
	-- /root/amplifier.py | tr -d '\r')
if [ "$actual" != "$expected" ]; then
	echo "the example's output differs from the README's:" >&2
	diff <(echo "$expected") <(echo "$actual") >&2 || true
	exit 1
fi
echo "ok: the example prints what the README shows"
