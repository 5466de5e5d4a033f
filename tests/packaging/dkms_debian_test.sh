#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Debian's dkms installs the module for Debian 11's own armhf kernel,
# 5.10.0-32-armmp, against that kernel's headers package (board/kernel.sh
# debian), as a Debian armhf user's `dkms install` does, cross-built from
# here. The stand-in QkDemux and the board's GPIO controller build against
# the same headers. The module must be one that kernel loads: its vermagic,
# and each symbol's CRC against the kernel's and QkDemux's Module.symvers.
# Its trees are temporary ones, so the host's /var/lib/dkms, /usr/src and
# /lib/modules stay as they are.
#
#   tests/packaging/dkms_debian_test.sh
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/source_copy.sh"

command -v dkms >/dev/null || fail "dkms is not installed (scripts/deps.sh)"
kdir=$("$repo/board/kernel.sh" debian)
release=$(sed -n 's/^#define UTS_RELEASE "\(.*\)"$/\1/p' \
	"$kdir/include/generated/utsrelease.h")
[ -n "$release" ] || fail "no UTS_RELEASE in $kdir"
work=$(mktemp -d -t qkgpio-dkms-debian.XXXXXX)
stage=$work/stage
trees=(--dkmstree "$work/dkms" --sourcetree "$work/src"
	--installtree "$stage/lib/modules")
version=$(sed -n 's/^PACKAGE_VERSION="\(.*\)"$/\1/p' "$repo/dkms.conf")
cleanup() {
	dkms remove "${trees[@]}" "qkgpio/$version" --all >/dev/null 2>&1 || true
	rm -rf "$work"
}
trap cleanup EXIT

# What Debian's kernel runs: vermagic, and for each symbol the module
# takes from the kernel or from QkDemux, the CRC that kernel exports.
check_loadable() {
	local ko=$1 symvers=$2 crc symbol wanted checked=0

	[ "$(modinfo_field "$ko" vermagic)" = \
	  "$release SMP mod_unload modversions ARMv7 p2v8 " ] ||
		fail "$ko: vermagic '$(modinfo_field "$ko" vermagic)'"
	while read -r crc symbol; do
		wanted=$(awk -v s="$symbol" '$2 == s { print $1; exit }' \
			"$kdir/Module.symvers" $symvers)
		[ -n "$wanted" ] || fail "$ko: $symbol is in no Module.symvers"
		[ $((crc)) = $((wanted)) ] ||
			fail "$ko: $symbol has CRC $crc, the kernel's is $wanted"
		checked=$((checked + 1))
	done < <(/sbin/modprobe --dump-modversions "$ko")
	[ "$checked" -gt 0 ] || fail "$ko has no symbol versions"
}

qkdemux_symvers=$(build_qkdemux "$work/qkdemux/board/qkdemux" "$kdir")
check_loadable "${qkdemux_symvers%/*}/QkDemux.ko" ""
mkdir -p "$work/gpio"
cp "$repo"/board/gpio/Kbuild "$repo"/board/gpio/*.c "$work/gpio"
make -s -C "$kdir" M="$work/gpio" ARCH=arm CROSS_COMPILE="$cross" modules \
	>"$work/gpio/build.log" 2>&1 ||
	fail "the board's GPIO controller does not build: $(cat "$work/gpio/build.log")"
check_loadable "$work/gpio/qkboard_gpio.ko" ""

# The user's machine has the kernel's module tree, and QkDemux in it.
make -s -C "$kdir" M="${qkdemux_symvers%/*}" INSTALL_MOD_PATH="$stage" \
	modules_install >/dev/null 2>&1 || fail "QkDemux does not install"

export QKDEMUX_SYMVERS=$qkdemux_symvers CROSS_COMPILE=$cross
mkdir -p "$work/dkms"
copy_module_source "$work/src/qkgpio-$version"
dkms add "${trees[@]}" "qkgpio/$version" >"$work/add.log" 2>&1 ||
	fail "dkms add fails: $(cat "$work/add.log")"
# depmod of the machine's own /lib/modules is not for here: it runs on the
# stage below.
dkms install "${trees[@]}" "qkgpio/$version" -k "$release" \
	--kernelsourcedir "$kdir" -a arm --no-depmod >"$work/install.log" 2>&1 ||
	fail "dkms install fails: $(cat "$work/install.log")"
/sbin/depmod -b "$stage" "$release"

ko=$stage/lib/modules/$release/updates/dkms/QkGpio.ko
[ -f "$ko" ] || fail "dkms installed no $ko: $(cat "$work/install.log")"
[ "$(modinfo_field "$ko" depends)" = QkDemux ] || fail "$ko does not depend on QkDemux"
check_loadable "$ko" "$qkdemux_symvers"
grep -qx "updates/dkms/QkGpio.ko: extra/QkDemux.ko" \
	"$stage/lib/modules/$release/modules.dep" ||
	fail "modules.dep lacks QkGpio's dependency on QkDemux: $(cat "$stage/lib/modules/$release/modules.dep")"
status=$(dkms status "${trees[@]}" "qkgpio/$version" -k "$release" -a arm)
[[ $status == "qkgpio/$version, $release, arm: installed" ]] ||
	fail "dkms status: '$status'"
echo "ok: dkms install for Debian's $release"
