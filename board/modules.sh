#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds every kernel module the board loads for one kernel flavour and
# prints the directory that holds them as the only line on stdout.
#
#   board/modules.sh [debug|smp|release|smp-release|510|510-release|510-rt|
#                     debian|debian-rt]
#
# The default flavour is board/flavours.sh's.
# A module built for one flavour does not load on another (its vermagic
# differs), so each flavour builds from its own copy of the sources, in
# build/kmod/FLAVOUR/, laid out as in the repository. The modules, by their
# path below that directory:
#
#   QkGpio.ko                            the module
#   board/qkdemux/QkDemux.ko             the pin-mux stand-in
#   board/gpio/qkboard_gpio.ko           the board's GPIO controller
#   board/selftest/qkboard_selftest.ko   the runner's self-test module
#   board/probe/qkboard_probe.ko         the masked-stretch probe
#   board/limit/qkboard_limit.ko         the reference device
#   tests/board/kmod/*.ko                the board tests' modules
#   bench/board/kmod/qkbench_setter.ko   the benchmark's way to the
#                                        one-shot setters
#   stamp/QkGpio-1st.ko, QkGpio-11th.ko  QkGpio as built on a 1st and on
#                                        an 11th (SOURCE_DATE_EPOCH), for
#                                        the check of its build stamp
#   flavour                              the flavour's name, which
#                                        board/run.sh --board boots
#
# Every module builds with W=1 and sparse (C=2); any warning fails the
# build. Unchanged sources are not rebuilt. stdout is the directory only;
# on failure the build's warnings and errors go to stderr.
set -euo pipefail

board_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_dir=$(dirname "$board_dir")
. "$board_dir/flavours.sh"
cross_compile=arm-linux-gnueabihf-
flavour=${1:-$board_default_flavour}

say() { echo "qkgpio: $*" >&2; }

[ $# -le 1 ] || { say "usage: board/modules.sh [FLAVOUR]"; exit 2; }
# kernel.sh checks the flavour's name before anything is built.
kdir=$("$board_dir/kernel.sh" "$flavour")

out=$repo_dir/build/kmod/$flavour
mkdir -p "$out"
# One build per flavour at a time; later callers find it done.
exec 9>"$out/.lock"
flock 9

# The sources only: Kbuild files, C sources and headers, and the module's
# Makefile. Objects of earlier builds stay in the copy, so make rebuilds
# only what changed.
rsync -a --delete --prune-empty-dirs \
	--exclude=/build/ --exclude=.git --exclude=/tests/host/ \
	--exclude=/userspace/ --exclude=/stamp/ --include=/Makefile \
	--include='*/' --include=Kbuild --include='*.c' --include='*.h' \
	--exclude='*' "$repo_dir/" "$out/"

log=$out/build.log
: >"$log"
# QKGPIO_JOBS bounds each build's jobs (default: the processors; set and
# empty: as many as the make -j that runs this gives, through its job
# server).
jobs=${QKGPIO_JOBS-$(nproc)}
# The flags of every build: any warning fails it.
kbuild_flags=(ARCH=arm CROSS_COMPILE="$cross_compile" W=1 C=2 KCFLAGS=-Werror)

# build DIR [SYMVERS...]: a board module; DIR relative to the copy; the
# symbol tables of the modules it calls, relative too.
build() {
	local dir=$1 extra='' symvers

	shift
	for symvers in "$@"; do
		extra+="${extra:+ }$out/$symvers/Module.symvers"
	done
	# -Werror: an object that warned is not kept, so the warning shows
	# again in the next build rather than passing it.
	make --no-print-directory ${jobs:+-j"$jobs"} -C "$kdir" "${kbuild_flags[@]}" \
		M="$out/$dir" ${extra:+KBUILD_EXTRA_SYMBOLS="$extra"} \
		modules >>"$log" 2>&1
}

# build_qkgpio COPY [MAKE-ARG...]: QkGpio, by its own Makefile in COPY.
build_qkgpio() {
	local copy=$1

	shift
	make --no-print-directory ${jobs:+-j"$jobs"} -C "$copy" KDIR="$kdir" \
		QKDEMUX_SYMVERS="$out/board/qkdemux/Module.symvers" "$@" \
		modules >>"$log" 2>&1
}

# stamped NAME EPOCH: QkGpio built as of EPOCH, as stamp/QkGpio-NAME.ko.
# Its stamp does not change, so each copy is built once.
stamped() {
	local copy=$out/stamp/$1

	mkdir -p "$copy"
	rsync -a --delete --prune-empty-dirs --exclude=/board/ \
		--exclude=/tests/ --exclude=/bench/ --exclude=/stamp/ \
		--include=/Kbuild --include=/Makefile --include='*/' \
		--include='*.[ch]' --exclude='*' "$out/" "$copy/"
	SOURCE_DATE_EPOCH=$2 build_qkgpio "$copy" ARCH=arm \
		CROSS_COMPILE="$cross_compile" KCFLAGS=-Werror &&
		cp "$copy/QkGpio.ko" "$out/stamp/QkGpio-$1.ko"
}

# QkDemux first: QkGpio links against its symbols, the test modules against
# both, the benchmark's against QkGpio's.
if ! { build board/qkdemux &&
	build board/gpio &&
	build_qkgpio "$out" "${kbuild_flags[@]}" &&
	build tests/board/kmod . board/qkdemux &&
	build board/selftest board/qkdemux &&
	build board/probe &&
	build board/limit &&
	build bench/board/kmod . &&
	stamped 1st 1798794307 &&	# 2027-01-01 09:05:07 UTC
	stamped 11th 1797033599; }; then	# 2026-12-11 23:59:59 UTC
	say "building the $flavour modules failed; log: $log"
	grep -E 'warning:|error:' "$log" >&2 || tail -n 20 "$log" >&2
	exit 1
fi
if grep -E 'warning:|error:' "$log" >&2; then
	say "the $flavour modules build with warnings; log: $log"
	exit 1
fi
echo "$flavour" >"$out/$board_flavour_file"

echo "$out"
