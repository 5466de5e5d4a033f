#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The ABI document's C example, run on the board, prints exactly the output
# that docs/abi.md shows for it.
#
#   abi_example_test.sh EXAMPLE_BINARY KMOD
#
# KMOD is the directory of the debug flavour's modules (board/modules.sh).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ $# -eq 2 ] || { echo "usage: abi_example_test.sh EXAMPLE_BINARY KMOD" >&2; exit 2; }
example=$1
kmod=$2

# The fenced block after the marker line.
expected=$(awk '/<!-- abi_example output -->/ { marked = 1; next }
	marked && /^```/ { if (inside) exit; inside = 1; next }
	inside { print }' "$repo/docs/abi.md")
[ -n "$expected" ] || { echo "docs/abi.md shows no example output" >&2; exit 1; }

actual=$("$repo/board/run.sh" --board "$kmod" \
	--bin "$example" -- "${example##*/}" | tr -d '\r')
if [ "$actual" != "$expected" ]; then
	echo "the example's output differs from docs/abi.md:" >&2
	diff <(echo "$expected") <(echo "$actual") >&2 || true
	exit 1
fi
echo "ok: the example prints what docs/abi.md shows"
