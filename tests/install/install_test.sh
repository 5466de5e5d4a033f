#!/usr/bin/env bash
# Installs QkGpio as a packager would (cmake --install with DESTDIR and a
# prefix), checks what lands where, and builds the consumer project against
# the staged install, once found with find_package and once with
# pkg-config: natively against the host build (shared library), run here,
# and cross-built against the armhf build (static library), run on the
# emulated board. The consumer also builds the library from this source
# tree through add_subdirectory.
#
#   tests/install/install_test.sh ARMHF_BUILD HOST_BUILD KMOD
#
# KMOD is the directory of the debug flavour's modules (board/modules.sh).
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: $0 ARMHF_BUILD HOST_BUILD KMOD" >&2; exit 2; }
armhf_build=$1
host_build=$2
kmod=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
prefix=/opt/qkgpio
version=$(head -n 1 "$repo/VERSION")
work=$(mktemp -d -t qkgpio-install.XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { echo "install test: $*" >&2; exit 1; }

# Runs a command with its output in a log that is shown only on failure.
quietly() {
	local log=$work/step.log
	"$@" >"$log" 2>&1 || { cat "$log" >&2; fail "failed: $*"; }
}

# stage BUILD DESTDIR CONFIG: installs BUILD and checks the file list.
stage() {
	local build=$1 destdir=$2 config=$3
	DESTDIR=$destdir quietly cmake --install "$build" --prefix "$prefix"
	local expected
	expected=$(sort <<EOF2
bin/qkgpio
include/qk_gpio.h
include/qkgpio/claim.hpp
include/qkgpio/claim_event.hpp
include/qkgpio/claim_info.hpp
include/qkgpio/claim_watcher.hpp
include/qkgpio/device.hpp
include/qkgpio/error.hpp
include/qkgpio/export.hpp
include/qkgpio/line.hpp
include/qkgpio/pin.hpp
include/qkgpio/qkgpio.hpp
include/qkgpio/registry_counters.hpp
include/qkgpio/version.hpp
lib/cmake/QkGpio/QkGpioConfig.cmake
lib/cmake/QkGpio/QkGpioConfigVersion.cmake
lib/cmake/QkGpio/QkGpioTargets-$config.cmake
lib/cmake/QkGpio/QkGpioTargets.cmake
lib/libqkgpio.a
lib/libqkgpio.so
lib/libqkgpio.so.1
lib/libqkgpio.so.$version
lib/pkgconfig/qkgpio.pc
EOF2
)
	local found
	found=$(cd "$destdir$prefix" && find . \( -type f -o -type l \) |
		sed 's|^\./||' | sort)
	[ "$found" = "$expected" ] ||
		fail "installed files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$found"))"
}

# consumer NAME FIND DESTDIR [CMAKE ARGS...]: builds the consumer project.
consumer() {
	local name=$1 find=$2 destdir=$3
	shift 3
	PKG_CONFIG_LIBDIR=$destdir$prefix/lib/pkgconfig PKG_CONFIG_PATH= \
		quietly cmake -S "$here/consumer" -B "$work/$name" \
		-DQKGPIO_FIND="$find" -DCMAKE_PREFIX_PATH="$destdir$prefix" "$@"
	quietly cmake --build "$work/$name"
}

host_stage=$work/host-stage
stage "$host_build" "$host_stage" debug
for find in cmake pkg-config; do
	consumer "host-$find" "$find" "$host_stage"
	program=$work/host-$find/qkgpio-consumer-$find
	readelf -d "$program" | grep -q 'NEEDED.*libqkgpio\.so\.1' ||
		fail "$program does not use the shared library"
	out=$(LD_LIBRARY_PATH=$host_stage$prefix/lib "$program" --version) ||
		fail "$program --version failed"
	[ "$out" = "qkgpio $version" ] || fail "$program printed: $out"
done

consumer host-subdirectory subdirectory "$work/none" \
	-DQKGPIO_SOURCE_DIR="$repo"
out=$("$work/host-subdirectory/qkgpio-consumer-subdirectory" --version) ||
	fail "the consumer built through add_subdirectory failed"
[ "$out" = "qkgpio $version" ] || fail "it printed: $out"

armhf_stage=$work/armhf-stage
stage "$armhf_build" "$armhf_stage" release
for find in cmake pkg-config; do
	consumer "armhf-$find" "$find" "$armhf_stage" \
		-DCMAKE_TOOLCHAIN_FILE="$repo/cmake/armhf-toolchain.cmake" \
		-DQkGpio_USE_STATIC_LIBS=ON
done

"$repo/board/run.sh" --timeout 300 --board "$kmod" \
	--bin "$armhf_build/tests/board/qkgpio-board-tests" \
	--bin "$work/armhf-cmake/qkgpio-consumer-cmake" \
	--bin "$work/armhf-pkg-config/qkgpio-consumer-pkg-config" \
	-- /bin/qkgpio-board-tests --gtest_filter='Consumer.*'
