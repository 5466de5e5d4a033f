#!/usr/bin/env bash
# libqkgpio.so exports its public API and nothing else: no symbol of the
# base (qkgpio::base::), of the library's insides (qkgpio::detail::, its
# unnamed namespaces) or of the standard library's templates.
#
#   userspace/tests/exports_test.sh LIBQKGPIO_SO
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 LIBQKGPIO_SO" >&2; exit 2; }
library=$1

fail() { echo "exports test: $*" >&2; exit 1; }

# The defined dynamic symbols, demangled, without the linker's own.
symbols=$(nm -D --defined-only --format=posix -C "$library" |
	sed 's/ [A-Za-z] [0-9a-f]*\( [0-9a-f]*\)\?$//' |
	grep -vxE '_init|_fini|_edata|_end|__bss_start') ||
	fail "no symbols in $library"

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
	'qkgpio::Claim::release()' 'typeinfo for qkgpio::Error' \
	'qkgpio::parseClaimListing('; do
	grep -qF "$name" <<<"$symbols" || fail "$library does not export $name"
done
echo "$(wc -l <<<"$symbols") public symbols exported"
