#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# libqkgpio.so exports its public API and nothing else: no symbol of the
# base (qkgpio::base::), of the library's insides (qkgpio::detail::, its
# unnamed namespaces) or of the standard library's templates. Given a
# second library, the repository's own build of it, the two export the
# very same names: a build of userspace/ alone, as the recipes make it,
# then has the same ABI as the one the tests use.
#
#   userspace/tests/exports_test.sh LIBQKGPIO_SO [REFERENCE_SO]
#
# NM names the nm that reads the libraries (default nm; for armhf,
# arm-linux-gnueabihf-nm).
set -euo pipefail

[ $# -eq 1 ] || [ $# -eq 2 ] ||
	{ echo "usage: $0 LIBQKGPIO_SO [REFERENCE_SO]" >&2; exit 2; }
library=$1
reference=${2:-}
nm=${NM:-nm}

fail() { echo "exports test: $*" >&2; exit 1; }

# exported LIBRARY: its defined dynamic symbols, demangled, without the
# linker's own, one per line, sorted.
exported() {
	"$nm" -D --defined-only --format=posix -C "$1" |
		sed 's/ [A-Za-z] [0-9a-f]*\( [0-9a-f]*\)\?$//' |
		grep -vxE '_init|_fini|_edata|_end|__bss_start' | sort
}

symbols=$(exported "$library") || fail "no symbols in $library"

# Each is a public name of qkgpio, or the type information of one.
public='^((typeinfo|typeinfo name|vtable) for )?qkgpio::[A-Za-z_]'
private='qkgpio::(base|detail)::'
leaked=$(grep -vE "$public" <<<"$symbols" || true)
leaked+=$(grep -E "$public" <<<"$symbols" | sed -E 's/\(.*//' |
	grep -E "$private" || true)
[ -z "$leaked" ] || fail "$library exports what is not public:"$'\n'"$leaked"

# And the public API is there.
for name in 'qkgpio::version()' 'qkgpio::Device::claim(' \
	'qkgpio::Device::adopt(' 'qkgpio::Claim::detach()' \
	'typeinfo for qkgpio::Error' 'qkgpio::parseClaimListing(' \
	'qkgpio::readClaimListing(' 'qkgpio::parseClaimEvent(' \
	'qkgpio::ClaimWatcher::wait(' 'qkgpio::Claim::watchEdges(' \
	'qkgpio::Claim::setBias(' 'qkgpio::EdgeWatch::read(' \
	'qkgpio::EdgeWatch::adopt('; do
	grep -qF "$name" <<<"$symbols" || fail "$library does not export $name"
done
# The deprecated name went with version 2.
if grep -qF 'qkgpio::Claim::release()' <<<"$symbols"; then
	fail "$library still exports qkgpio::Claim::release()"
fi

if [ -n "$reference" ]; then
	expected=$(exported "$reference") || fail "no symbols in $reference"
	[ "$symbols" = "$expected" ] ||
		fail "$library and $reference export different names:"$'\n'"$(
			diff <(echo "$expected") <(echo "$symbols") || true)"
fi
echo "$(wc -l <<<"$symbols") public symbols exported"
