#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and installs the module against the board's kernel tree the ways
# integrators call it: Yocto's module class, Buildroot's package, and make
# by hand. Checks what lands in the staged tree, the depmod dependency on
# QkDemux included, the one-line error when QkDemux's symbols are missing,
# and that make clean leaves the tree as git has it.
#
#   tests/packaging/kbuild_test.sh [FLAVOUR]   (a board/kernel.sh flavour,
#                                              default debug)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/source_copy.sh"

kdir=$("$repo/board/kernel.sh" "${1:-debug}")
release=$(cat "$kdir/include/config/kernel.release")
work=$(mktemp -d -t qkgpio-kbuild.XXXXXX)
trap 'rm -rf "$work"' EXIT

symvers=$(build_qkdemux "$work/qkdemux/board/qkdemux" "$kdir")
export ARCH=arm CROSS_COMPILE=$cross

# A fresh copy of the sources for each way of building.
fresh_source() {
	rm -rf "$work/src"
	copy_module_source "$work/src"
	cd "$work/src"
}

# check_module KO: built for the board's kernel, depends on QkDemux.
check_module() {
	local ko=$1

	[ -f "$ko" ] || fail "not built or installed: $ko"
	[ "$(modinfo_field "$ko" depends)" = QkDemux ] ||
		fail "$ko: depends='$(modinfo_field "$ko" depends)', not QkDemux"
	[[ $(modinfo_field "$ko" vermagic) == "$release "* ]] ||
		fail "$ko: vermagic '$(modinfo_field "$ko" vermagic)' is not for $release"
}

# check_depmod STAGE DIR: modules.dep has QkGpio needing QkDemux.
check_depmod() {
	local dep=$1/lib/modules/$release/modules.dep

	grep -qx "$2/QkGpio.ko: $2/QkDemux.ko" "$dep" ||
		fail "modules.dep lacks QkGpio's dependency on QkDemux: $(cat "$dep")"
}

install_qkdemux() {
	make -s -C "$kdir" M="${symvers%/*}" INSTALL_MOD_PATH="$1" \
		${2:+INSTALL_MOD_DIR=$2} modules_install >/dev/null 2>&1 ||
		fail "QkDemux does not install"
}

# expect_symbols_error COMMAND...: fails with the one line naming what to
# pass, and builds nothing.
expect_symbols_error() {
	local err=$work/err

	fresh_source
	if "$@" >/dev/null 2>"$err"; then
		fail "built without QkDemux's symbols: $*"
	fi
	[ "$(grep -c "QkDemux's symbols" "$err")" = 1 ] &&
		grep -q "pass QKDEMUX_SYMVERS=/path/to/QkDemux/Module.symvers or KBUILD_EXTRA_SYMBOLS" "$err" ||
		fail "no one-line error naming QKDEMUX_SYMVERS from: $*"$'\n'"$(cat "$err")"
	[ ! -e QkGpio.ko ] || fail "QkGpio.ko built without QkDemux's symbols"
}

# Yocto's module class: the default target with KERNEL_SRC and the kernel
# tool variables, then modules_install with MODLIB and DEPMOD=echo.
yocto() {
	local stage=$work/yocto-image

	fresh_source
	make KERNEL_SRC="$kdir" KERNEL_PATH="$kdir" KERNEL_VERSION="$release" \
		CC="${cross}gcc" LD="${cross}ld" AR="${cross}ar" \
		OBJCOPY="${cross}objcopy" O="$kdir" \
		KBUILD_EXTRA_SYMBOLS="$symvers" >build.log 2>&1 ||
		fail "Yocto's build fails: $(tail -n 20 build.log)"
	check_module QkGpio.ko
	make KERNEL_SRC="$kdir" DEPMOD=echo \
		MODLIB="$stage/lib/modules/$release" \
		INSTALL_FW_PATH="$stage/lib/firmware" CC="${cross}gcc" \
		LD="${cross}ld" O="$kdir" modules_install >install.log 2>&1 ||
		fail "Yocto's install fails: $(tail -n 20 install.log)"
	check_module "$stage/lib/modules/$release/extra/QkGpio.ko"
}

# Buildroot's package: make -C the sources with KDIR, Buildroot's
# LINUX_MAKE_FLAGS and QkDemux's symbols, for both steps, from elsewhere.
buildroot() {
	local target=$work/buildroot-target flags

	fresh_source
	install_qkdemux "$target"
	flags=(KDIR="$kdir" HOSTCC=gcc ARCH=arm INSTALL_MOD_PATH="$target"
		CROSS_COMPILE="$cross" WERROR=0 REGENERATE_PARSERS=1
		DEPMOD=/sbin/depmod QKDEMUX_SYMVERS="$symvers")
	cd "$work"
	make -C "$work/src" "${flags[@]}" modules >build.log 2>&1 ||
		fail "Buildroot's build fails: $(tail -n 20 build.log)"
	make -C "$work/src" "${flags[@]}" modules_install >install.log 2>&1 ||
		fail "Buildroot's install fails: $(tail -n 20 install.log)"
	check_module "$work/src/QkGpio.ko"
	check_module "$target/lib/modules/$release/extra/QkGpio.ko"
	check_depmod "$target" extra
}

# By hand, as docs/packaging.md says: a relative QKDEMUX_SYMVERS, then make
# install with the udev rule, into the default and into another module
# directory.
by_hand() {
	local stage rel_symvers dir

	fresh_source
	rel_symvers=$(realpath --relative-to=. "$symvers")
	make modules KDIR="$kdir" QKDEMUX_SYMVERS="$rel_symvers" \
		>build.log 2>&1 ||
		fail "make modules fails: $(tail -n 20 build.log)"
	check_module QkGpio.ko
	for dir in extra updates; do
		stage=$work/stage-$dir
		install_qkdemux "$stage" "$dir"
		if [ "$dir" = extra ]; then
			make install KDIR="$kdir" INSTALL_MOD_PATH="$stage" \
				>install.log 2>&1
		else
			make install KDIR="$kdir" INSTALL_MOD_PATH="$stage" \
				INSTALL_MOD_DIR="$dir" >install.log 2>&1
		fi || fail "make install fails: $(tail -n 20 install.log)"
		check_module "$stage/lib/modules/$release/$dir/QkGpio.ko"
		check_depmod "$stage" "$dir"
		[ "$(grep -v '^#' "$stage/lib/udev/rules.d/60-qk-gpio.rules")" = \
		  'KERNEL=="qk_gpio", GROUP="gpio", MODE="0660"' ] ||
			fail "make install did not install the udev rule"
	done
}

# QkDemux's symbols named both ways, as a Yocto recipe that sets
# KBUILD_EXTRA_SYMBOLS and follows docs/packaging.md does: the same table,
# absolute both times, then relative and absolute, then from another
# directory through -C, as DKMS calls it.
symbols_twice() {
	local rel_symvers

	fresh_source
	rel_symvers=$(realpath --relative-to=. "$symvers")
	make KERNEL_SRC="$kdir" QKDEMUX_SYMVERS="$symvers" \
		KBUILD_EXTRA_SYMBOLS="$symvers" >build.log 2>&1 ||
		fail "both absolute: $(tail -n 20 build.log)"
	check_module QkGpio.ko
	fresh_source
	make modules KDIR="$kdir" QKDEMUX_SYMVERS="$rel_symvers" \
		KBUILD_EXTRA_SYMBOLS="$symvers" >build.log 2>&1 ||
		fail "relative and absolute: $(tail -n 20 build.log)"
	check_module QkGpio.ko
	fresh_source
	cd "$work"
	make -C "$work/src" KDIR="$kdir" QKDEMUX_SYMVERS="$symvers" \
		KBUILD_EXTRA_SYMBOLS="$symvers" modules >build.log 2>&1 ||
		fail "through -C: $(tail -n 20 build.log)"
	check_module "$work/src/QkGpio.ko"
}

missing_pieces() {
	local err=$work/err

	expect_symbols_error make modules KDIR="$kdir"
	expect_symbols_error make KERNEL_SRC="$kdir"
	expect_symbols_error make -C "$work/src" KDIR="$kdir" modules
	fresh_source
	if make modules KDIR="$work/no-kernel" >/dev/null 2>"$err"; then
		fail "built without a kernel tree"
	fi
	grep -qx "no kernel build tree at $work/no-kernel: pass KDIR=/path/to/kernel/build" "$err" ||
		fail "no one-line error naming KDIR: $(cat "$err")"
}

# make clean after in-place builds of the module and of the stand-in
# QkDemux, as docs/packaging.md shows them, with the kernel tree and
# without one: the tree is again the files git tracks, byte for byte.
clean_tree() {
	local pristine=$work/pristine tree=$work/tree clean_kdir

	mkdir -p "$pristine"
	copy_tracked_tree "$pristine"
	for clean_kdir in "$kdir" "$work/no-kernel"; do
		rm -rf "$tree"
		cp -a "$pristine" "$tree"
		cd "$tree"
		make -C "$kdir" M="$tree/board/qkdemux" modules \
			>"$work/build.log" 2>&1 &&
			make modules KDIR="$kdir" \
				QKDEMUX_SYMVERS=board/qkdemux/Module.symvers \
				>>"$work/build.log" 2>&1 ||
			fail "the in-place builds fail: $(tail -n 20 "$work/build.log")"
		check_module QkGpio.ko
		mkdir -p build/host
		touch build/host/CMakeCache.txt
		make clean KDIR="$clean_kdir" >"$work/clean.log" 2>&1 ||
			fail "make clean KDIR=$clean_kdir fails: $(cat "$work/clean.log")"
		diff -r --no-dereference "$pristine" "$tree" >"$work/diff" ||
			fail "make clean KDIR=$clean_kdir leaves: $(head -n 20 "$work/diff")"
	done
}

for case in yocto buildroot by_hand symbols_twice missing_pieces clean_tree; do
	(cd "$work" && $case) || fail "case $case failed"
	echo "ok: $case"
done
