#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# QkGpio's user space as it is shipped: userspace/ built on its own, on a
# copy of the sources, the way each recipe configures, builds and installs
# it, and an application built against each install.
#
# - by-hand: cmake -S userspace as docs/packaging.md gives it, natively;
# - yocto: the arguments of Yocto's cmake class, cross-built for armhf;
# - buildroot: the arguments of Buildroot's cmake-package, in its build
#   directory inside the source, cross-built for armhf.
# The project's armhf toolchain file stands in for the recipes' own.
#
# For each: the shared library exports exactly what the repository's own
# build of the same architecture exports (userspace/tests/exports_test.sh),
# the install (DESTDIR) holds the expected files, and the consumer project
# builds against it, found with find_package and with pkg-config. The
# native consumers run here; the armhf ones (static) run on the emulated
# board. The consumer also builds the library from the source tree through
# add_subdirectory and through FetchContent, linking QkGpio::qkgpio (and
# a test of its own on QkGpio::qkgpio_fake, run natively), and,
# natively, with the README's one line (g++ main.cpp $(pkg-config --cflags
# --libs qkgpio)) and the compiler's own default standard. Last, userspace/ built on its own with its tests
# (QKGPIO_TESTS=ON) runs them under ctest.
#
#   tests/install/install_test.sh ARMHF_BUILD HOST_BUILD KMOD
#
# ARMHF_BUILD and HOST_BUILD are the repository's builds; KMOD is the
# directory of the debug flavour's modules (board/modules.sh).
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: $0 ARMHF_BUILD HOST_BUILD KMOD" >&2; exit 2; }
armhf_build=$1
host_build=$2
kmod=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
version=$(head -n 1 "$repo/VERSION")
major=${version%%.*}
toolchain=$repo/cmake/armhf-toolchain.cmake
work=$(mktemp -d -t qkgpio-install.XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { echo "install test: $*" >&2; exit 1; }

# Runs a command with its output in a log that is shown only on failure.
quietly() {
	local log=$work/step.log
	"$@" >"$log" 2>&1 || { cat "$log" >&2; fail "failed: $*"; }
}

# The parts of the tree that a recipe's build of userspace/ reads, and the
# corpus of tests/common/ that its tests read.
source=$work/src
mkdir -p "$source"
(cd "$repo" && cp -r --parents VERSION cmake include userspace tests/common \
	"$source")

# build RECIPE: configures and builds userspace/ as RECIPE does, installs
# it into $work/RECIPE-stage as RECIPE does; prints the build directory.
build() {
	local recipe=$1 dir stage=$work/$1-stage
	case $recipe in
	by-hand)
		dir=$work/by-hand-build
		quietly cmake -S "$source/userspace" -B "$dir" \
			-DCMAKE_BUILD_TYPE=Release
		quietly cmake --build "$dir" -j4
		DESTDIR=$stage quietly cmake --install "$dir" --prefix /opt/qkgpio
		;;
	yocto)
		# cmake.bbclass: Ninja, the install directories relative to
		# the prefix, no build type of its own, -Wno-dev; then
		# cmake --build, and the install target with DESTDIR.
		dir=$work/yocto-build
		CXXFLAGS="-O2 -pipe -g" quietly cmake -G Ninja \
			-S "$source/userspace" -B "$dir" \
			-DCMAKE_INSTALL_PREFIX:PATH=/usr \
			-DCMAKE_INSTALL_BINDIR:PATH=bin \
			-DCMAKE_INSTALL_SBINDIR:PATH=sbin \
			-DCMAKE_INSTALL_LIBEXECDIR:PATH=libexec \
			-DCMAKE_INSTALL_SYSCONFDIR:PATH=/etc \
			-DCMAKE_INSTALL_SHAREDSTATEDIR:PATH=../com \
			-DCMAKE_INSTALL_LOCALSTATEDIR:PATH=/var \
			-DCMAKE_INSTALL_LIBDIR:PATH=lib \
			-DCMAKE_INSTALL_INCLUDEDIR:PATH=include \
			-DCMAKE_INSTALL_DATAROOTDIR:PATH=share \
			-DCMAKE_INSTALL_SO_NO_EXE=0 \
			-DCMAKE_TOOLCHAIN_FILE:FILEPATH="$toolchain" \
			-DCMAKE_NO_SYSTEM_FROM_IMPORTED=1 \
			-DCMAKE_EXPORT_NO_PACKAGE_REGISTRY=ON \
			-DFETCHCONTENT_FULLY_DISCONNECTED=ON \
			-Wno-dev
		quietly cmake --build "$dir" --target all -- -j4
		DESTDIR=$stage quietly cmake --build "$dir" --target install
		;;
	buildroot)
		# pkg-cmake.mk: the build directory buildroot-build inside the
		# package's source, Unix Makefiles and its -D list; then make,
		# and make install/fast with DESTDIR.
		dir=$source/userspace/buildroot-build
		mkdir -p "$dir"
		(cd "$dir" && quietly cmake "$source/userspace" \
			-G"Unix Makefiles" -DCMAKE_MAKE_PROGRAM=make \
			-DCMAKE_TOOLCHAIN_FILE="$toolchain" \
			-DCMAKE_INSTALL_PREFIX=/usr \
			-DCMAKE_COLOR_MAKEFILE=OFF \
			-DBUILD_DOC=OFF -DBUILD_DOCS=OFF \
			-DBUILD_EXAMPLE=OFF -DBUILD_EXAMPLES=OFF \
			-DBUILD_TEST=OFF -DBUILD_TESTS=OFF -DBUILD_TESTING=OFF \
			-DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release)
		quietly make -C "$dir" -j4
		quietly make -C "$dir" DESTDIR="$stage" install/fast
		;;
	esac
	echo "$dir"
}

# check_stage STAGE PREFIX CONFIG: the installed files, and nothing else.
check_stage() {
	local root=$1$2 config=$3 expected found
	expected=$(sort <<EOF
bin/qkgpio
include/qk_gpio.h
include/qkgpio/claim.hpp
include/qkgpio/claim_event.hpp
include/qkgpio/claim_filter.hpp
include/qkgpio/claim_info.hpp
include/qkgpio/claim_watcher.hpp
include/qkgpio/device.hpp
include/qkgpio/device_backend.hpp
include/qkgpio/edge_event.hpp
include/qkgpio/edge_watch.hpp
include/qkgpio/error.hpp
include/qkgpio/export.hpp
include/qkgpio/line.hpp
include/qkgpio/pin.hpp
include/qkgpio/qkgpio.hpp
include/qkgpio/raw.hpp
include/qkgpio/testing/fake_events.hpp
include/qkgpio/testing/fake_module.hpp
include/qkgpio/version.hpp
include/qkgpio/wait_until_free.hpp
lib/cmake/QkGpio/QkGpioConfig.cmake
lib/cmake/QkGpio/QkGpioConfigVersion.cmake
lib/cmake/QkGpio/QkGpioTargets-$config.cmake
lib/cmake/QkGpio/QkGpioTargets.cmake
lib/libqkgpio-fake.a
lib/libqkgpio.a
lib/libqkgpio.so
lib/libqkgpio.so.$major
lib/libqkgpio.so.$version
lib/pkgconfig/qkgpio.pc
EOF
)
	found=$(cd "$root" && find . \( -type f -o -type l \) |
		sed 's|^\./||' | sort)
	[ "$found" = "$expected" ] ||
		fail "installed files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$found"))"
}

# consumer NAME FIND ROOT [CMAKE ARGS...]: builds the consumer project
# against the install at ROOT (a stage and its prefix).
consumer() {
	local name=$1 find=$2 root=$3
	shift 3
	PKG_CONFIG_LIBDIR=$root/lib/pkgconfig PKG_CONFIG_PATH= \
		quietly cmake -S "$here/consumer" -B "$work/$name" \
		-DQKGPIO_FIND="$find" -DCMAKE_PREFIX_PATH="$root" "$@"
	quietly cmake --build "$work/$name"
}

# By hand, natively: the consumers run here.
dir=$(build by-hand)
quietly "$repo/userspace/tests/exports_test.sh" "$dir/libqkgpio.so" \
	"$host_build/userspace/libqkgpio.so"
check_stage "$work/by-hand-stage" /opt/qkgpio release
root=$work/by-hand-stage/opt/qkgpio
for find in cmake pkg-config; do
	consumer "by-hand-$find" "$find" "$root"
	program=$work/by-hand-$find/qkgpio-consumer-$find
	readelf -d "$program" | grep -q "NEEDED.*libqkgpio\.so\.$major\]" ||
		fail "$program does not use libqkgpio.so.$major"
	out=$(LD_LIBRARY_PATH=$root/lib "$program" --version) ||
		fail "$program --version failed"
	[ "$out" = "qkgpio $version" ] || fail "$program printed: $out"
done
# The fake, as an application's tests link it from the install.
LD_LIBRARY_PATH=$root/lib quietly "$work/by-hand-cmake/qkgpio-fake-consumer"

# The README's line: the distribution's g++ with its default standard
# (gnu++17 for Debian 12's g++ 12), and nothing but what the .pc gives.
flags=$(PKG_CONFIG_LIBDIR=$root/lib/pkgconfig PKG_CONFIG_PATH= \
	pkg-config --cflags --libs qkgpio) || fail "pkg-config finds no qkgpio"
program=$work/plain-consumer
# $flags unquoted: it is several words.
quietly g++ -o "$program" "$here/consumer/main.cpp" $flags
out=$(LD_LIBRARY_PATH=$root/lib "$program" --version) ||
	fail "$program --version failed"
[ "$out" = "qkgpio $version" ] || fail "$program printed: $out"

for find in subdirectory fetchcontent; do
	consumer "host-$find" "$find" "$work/none" -DQKGPIO_SOURCE_DIR="$repo"
	program=$work/host-$find/qkgpio-consumer-$find
	readelf -d "$program" | grep -q "NEEDED.*libqkgpio\.so\.$major\]" ||
		fail "$program does not use libqkgpio.so.$major"
	out=$("$program" --version) ||
		fail "the consumer built through $find failed"
	[ "$out" = "qkgpio $version" ] || fail "it printed: $out"
	quietly "$work/host-$find/qkgpio-fake-consumer"
done

# userspace/ on its own with its tests: ctest in that build runs them (a
# build without enable_testing() would find none, and pass).
dir=$work/tests-build
quietly cmake -S "$source/userspace" -B "$dir" -DQKGPIO_TESTS=ON
quietly cmake --build "$dir" -j4
count=$(ctest --test-dir "$dir" -N | sed -n 's/^Total Tests: //p')
[ "${count:-0}" -gt 0 ] ||
	fail "ctest finds no tests in a build of userspace/ with QKGPIO_TESTS=ON"
quietly ctest --test-dir "$dir" --output-on-failure -j4

# The recipes' armhf builds: the consumers run on the board.
mkdir -p "$work/bin"
for recipe in yocto buildroot; do
	dir=$(build "$recipe")
	NM=arm-linux-gnueabihf-nm quietly \
		"$repo/userspace/tests/exports_test.sh" "$dir/libqkgpio.so" \
		"$armhf_build/userspace/libqkgpio.so"
	config=release
	[ "$recipe" = yocto ] && config=noconfig
	check_stage "$work/$recipe-stage" /usr "$config"
	for find in cmake pkg-config; do
		consumer "$recipe-$find" "$find" "$work/$recipe-stage/usr" \
			-DCMAKE_TOOLCHAIN_FILE="$toolchain" \
			-DQkGpio_USE_STATIC_LIBS=ON
		cp "$work/$recipe-$find/qkgpio-consumer-$find" \
			"$work/bin/qkgpio-consumer-$recipe-$find"
	done
done

bins=()
for program in "$work"/bin/*; do
	bins+=(--bin "$program")
done
"$repo/board/run.sh" --timeout 300 --board "$kmod" \
	--bin "$armhf_build/tests/board/qkgpio-board-consumer" "${bins[@]}" \
	-- /bin/qkgpio-board-consumer
