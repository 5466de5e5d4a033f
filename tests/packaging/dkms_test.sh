#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Debian's dkms adds and cross-builds the module from dkms.conf against the
# board's kernel tree. Its trees are temporary ones, so the host's
# /var/lib/dkms, /usr/src and /lib/modules stay as they are.
#
#   tests/packaging/dkms_test.sh [FLAVOUR]   (a board/kernel.sh flavour,
#                                            default debug)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/source_copy.sh"

command -v dkms >/dev/null || fail "dkms is not installed (scripts/deps.sh)"
kdir=$("$repo/board/kernel.sh" "${1:-debug}")
release=$(cat "$kdir/include/config/kernel.release")
work=$(mktemp -d -t qkgpio-dkms.XXXXXX)
trees=(--dkmstree "$work/dkms" --sourcetree "$work/src" --installtree "$work/modules")
version=$(sed -n 's/^PACKAGE_VERSION="\(.*\)"$/\1/p' "$repo/dkms.conf")
cleanup() {
	dkms remove "${trees[@]}" "qkgpio/$version" --all >/dev/null 2>&1 || true
	rm -rf "$work"
}
trap cleanup EXIT

export QKDEMUX_SYMVERS
QKDEMUX_SYMVERS=$(build_qkdemux "$work/qkdemux/board/qkdemux" "$kdir")
export CROSS_COMPILE=$cross
mkdir -p "$work/dkms" "$work/modules"
copy_module_source "$work/src/qkgpio-$version"

dkms add "${trees[@]}" "qkgpio/$version" >"$work/add.log" 2>&1 ||
	fail "dkms add fails: $(cat "$work/add.log")"
dkms build "${trees[@]}" "qkgpio/$version" -k "$release" \
	--kernelsourcedir "$kdir" -a arm >"$work/build.log" 2>&1 ||
	fail "dkms build fails: $(cat "$work/build.log")"

ko=$work/dkms/qkgpio/$version/$release/arm/module/QkGpio.ko
[ -f "$ko" ] || fail "dkms built no QkGpio.ko for $release/arm"
[ "$(modinfo_field "$ko" depends)" = QkDemux ] || fail "$ko does not depend on QkDemux"
[[ $(modinfo_field "$ko" vermagic) == "$release "* ]] || fail "$ko is not for $release"
status=$(dkms status "${trees[@]}" "qkgpio/$version" -k "$release" -a arm)
[[ $status == "qkgpio/$version, $release, arm: built" ]] ||
	fail "dkms status: '$status'"

# The same table named in both variables, as a Yocto or Buildroot
# environment that sets KBUILD_EXTRA_SYMBOLS may leave them.
dkms remove "${trees[@]}" "qkgpio/$version" --all >/dev/null 2>&1
dkms add "${trees[@]}" "qkgpio/$version" >/dev/null 2>&1
KBUILD_EXTRA_SYMBOLS=$QKDEMUX_SYMVERS dkms build "${trees[@]}" \
	"qkgpio/$version" -k "$release" --kernelsourcedir "$kdir" -a arm \
	>"$work/build.log" 2>&1 ||
	fail "dkms build with both variables fails: $(cat "$work/build.log")"
[ -f "$ko" ] || fail "dkms built no QkGpio.ko with both variables"

# Without QkDemux's symbols the build stops, and the log says what to pass.
dkms remove "${trees[@]}" "qkgpio/$version" --all >/dev/null 2>&1
dkms add "${trees[@]}" "qkgpio/$version" >/dev/null 2>&1
if env -u QKDEMUX_SYMVERS dkms build "${trees[@]}" "qkgpio/$version" \
	-k "$release" --kernelsourcedir "$kdir" -a arm >/dev/null 2>&1; then
	fail "dkms built QkGpio without QkDemux's symbols"
fi
grep -q "pass QKDEMUX_SYMVERS=" "$work/dkms/qkgpio/$version/build/make.log" ||
	fail "the failed build's log does not name QKDEMUX_SYMVERS"
echo "ok: dkms add and build"
