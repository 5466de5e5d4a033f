#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Readies one of Debian 11's own armhf kernels for the board and for builds
# of modules against it, once, and prints the path of its tree (usable as
# KDIR) as the only line on stdout. board/kernel.sh debian runs it for
# 5.10.0-32-armmp, the kernel of Debian's armhf users, and board/kernel.sh
# debian-rt for 5.10.0-32-rt-armmp, Debian's PREEMPT_RT kernel.
#
#   board/debian-kernel.sh [armmp|rt-armmp]   (default armmp)
#
# Nothing is compiled but the initramfs packer: the tree is Debian's
# headers package linux-headers-5.10.0-32-FLAVOUR, which a Debian armhf user
# builds modules against, with
#   Makefile          including linux-headers-5.10.0-32-common (-common-rt
#                     for rt-armmp) by its path in the cache (Debian's
#                     names /usr/src/...);
#   .kernelvariables  compiling with $(CROSS_COMPILE)gcc (Debian's names
#                     gcc-10, Debian 11's compiler);
#   scripts, tools    linux-kbuild-5.10's host programs, for this machine;
#   arch/arm/boot/zImage  the image's vmlinuz-5.10.0-32-FLAVOUR;
#   usr/gen_init_cpio     built from 5.10's own source
#                         (scripts/fetch-linux-source-5.10.sh);
#   boot-modules/     the image's modules that a board run loads first, in
#                     the order of boot-modules/order: Debian builds the
#                     virtio transport and console that carry the program's
#                     output as modules.
# The packages (linux-image-5.10.0-32-FLAVOUR and linux-headers-5.10.0-32-FLAVOUR
# for armhf, the common headers, linux-kbuild-5.10 for this machine) are
# fetched by scripts/fetch-debian11.sh into the cache; the
# machine's /usr/src and /lib/modules are never written. The tree is
# cached beside them, keyed by their version and a hash of the steps below,
# readied in a temporary directory and renamed into place once complete.
set -euo pipefail

board_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_dir=$(dirname "$board_dir")
cache_dir=${XDG_CACHE_HOME:-$HOME/.cache}/qkgpio
abi=5.10.0-32
kbuild=linux-kbuild-5.10

say() { echo "qkgpio: $*" >&2; }
die() { say "$*"; exit 1; }

variant=${1:-armmp}
# The common headers that the flavour's headers include: the RT kernel's
# are a package of their own.
case $variant in
armmp) common=linux-headers-$abi-common ;;
rt-armmp) common=linux-headers-$abi-common-rt ;;
*) die "usage: board/debian-kernel.sh [armmp|rt-armmp]" ;;
esac
[ $# -le 1 ] || die "usage: board/debian-kernel.sh [armmp|rt-armmp]"
release=$abi-$variant

fetched=$("$repo_dir/scripts/fetch-debian11.sh" "$cache_dir" \
	"debian11-$release" "linux-image-$release:armhf" \
	"linux-headers-$release:armhf" "$common" \
	"$kbuild:$(dpkg --print-architecture)") ||
	die "cannot fetch Debian 11's $release kernel"

# The modules of the image that a board run loads before its own.
boot_modules=(kernel/drivers/virtio/virtio_mmio.ko
	kernel/drivers/char/virtio_console.ko)

# Readies the tree at $tree from the packages in $fetched.
ready_tree() {
	local headers=$fetched/usr/src/linux-headers-$release
	local common_tree=$fetched/usr/src/$common
	local module

	cp -a "$headers" "$tree"
	ln -sfn "$fetched/usr/lib/$kbuild/scripts" "$tree/scripts"
	ln -sfn "$fetched/usr/lib/$kbuild/tools" "$tree/tools"
	sed -i "s|^include /usr/src/$common/Makefile\$|include $common_tree/Makefile|" \
		"$tree/Makefile"
	grep -qxF "include $common_tree/Makefile" "$tree/Makefile" ||
		die "$headers/Makefile does not include the common tree as expected"
	sed -i 's/^\(CC = .*\$(CROSS_COMPILE)\)gcc-10$/\1gcc/' \
		"$tree/.kernelvariables"
	grep -q '^CC = .*$(CROSS_COMPILE)gcc$' "$tree/.kernelvariables" ||
		die "$headers/.kernelvariables does not name gcc-10 as expected"

	mkdir -p "$tree/arch/arm/boot" "$tree/usr" "$tree/boot-modules"
	cp "$fetched/boot/vmlinuz-$release" "$tree/arch/arm/boot/zImage"
	tar -xJOf "$("$repo_dir/scripts/fetch-linux-source-5.10.sh" "$cache_dir")" \
		linux-source-5.10/usr/gen_init_cpio.c >"$work/gen_init_cpio.c"
	cc -O2 -o "$tree/usr/gen_init_cpio" "$work/gen_init_cpio.c"
	for module in "${boot_modules[@]}"; do
		cp "$fetched/lib/modules/$release/$module" "$tree/boot-modules/"
		echo "${module##*/}" >>"$tree/boot-modules/order"
	done
}

version=$(cat "$fetched/VERSION")
kdir=$cache_dir/debian-$release-$version-$({ declare -f ready_tree
	printf '%s\n' "${boot_modules[@]}"; } | sha256sum | cut -c1-12)

if [ -d "$kdir" ]; then
	touch "$kdir"
	echo "$kdir"
	exit 0
fi
exec 9>"$cache_dir/.lock-debian-$variant"
flock 9
if [ ! -d "$kdir" ]; then
	work=$(mktemp -d "$cache_dir/.build-debian-$variant.XXXXXX")
	trap 'rm -rf "$work"' EXIT
	tree=$work/tree
	ready_tree
	mv "$tree" "$kdir"
	say "Debian's $release kernel ($version) ready: $kdir"
fi
echo "$kdir"
