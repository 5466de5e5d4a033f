#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The built module exports exactly the thirteen functions of qk_gpio.h, all
# GPL-only and in no symbol namespace. Each export stands under its
# function, so the order is the files' and not checked.
set -euo pipefail

ko=${1:?usage: exports_test.sh QkGpio.ko}
cross=${CROSS_COMPILE:-arm-linux-gnueabihf-}

expected=(
	QkGpioApi_request QkGpioApi_cancelRequest QkGpioApi_getDirection
	QkGpioApi_setDirection QkGpioApi_read QkGpioApi_write
	QkGpioApi_writeAudioAmplifier QkGpioApi_readGroup QkGpioApi_setHigh
	QkGpioApi_setLow QkGpioApi_writeGroup QkGpioApi_init QkGpioApi_destroy
)

fail() { echo "exports_test: $*" >&2; exit 1; }

sections=$("${cross}readelf" -W -S "$ko")
grep -q ' __ksymtab_gpl ' <<<"$sections" || fail "no GPL-only exports"
if grep -q ' __ksymtab ' <<<"$sections"; then
	fail "exports that are not GPL-only"
fi

# Each export is its name and its namespace, both zero-terminated.
strings=$(mktemp)
trap 'rm -f "$strings"' EXIT
"${cross}objcopy" -O binary --only-section=__ksymtab_strings "$ko" "$strings"
mapfile -d '' -t fields <"$strings"

names=()
for ((i = 0; i < ${#fields[@]}; i += 2)); do
	names+=("${fields[i]}")
	[ -z "${fields[i + 1]:-}" ] ||
		fail "${fields[i]} is in namespace ${fields[i + 1]}"
done

sorted() { printf '%s\n' "$@" | LC_ALL=C sort; }
[ "$(sorted "${names[@]}")" = "$(sorted "${expected[@]}")" ] ||
	fail "exports: ${names[*]}; expected: ${expected[*]}"
echo "exports_test: the ${#names[@]} GPL-only exports"
