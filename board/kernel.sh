#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds one flavour of the emulated board's kernel once and prints the path
# of its build tree (usable as KDIR for external modules) as the only line on
# stdout.
#
#   board/kernel.sh [debug|smp|release|smp-release|510|510-release|510-rt|
#                    debian|debian-rt]
#
# The default is board/flavours.sh's board_default_flavour (510).
#
# debug        board/kernel/config.fragment: one processor, no
#              preemption, KASAN, lockdep, kmemleak and the other debug
#              options
# smp          the fragment plus kernel/smp.overlay: two processors and full
#              preemption, with the same debug options
# release      the fragment plus kernel/release.overlay: without the debug
#              options, for the benchmarks
# smp-release  smp.overlay, then release.overlay: two processors without
#              the debug options, for the benchmark of two processes at once
# 510          Linux 5.10, the target's version: the fragment plus
#              kernel/510.overlay, the debug options that 5.10 has on ARM
# 510-release  5.10 with kernel/510.overlay and kernel/release.overlay
# 510-rt       5.10 with Debian's RT patch set (linux-patch-5.10-rt, shipped
#              beside the source), kernel/510.overlay and kernel/rt.overlay:
#              PREEMPT_RT with the debug options of 510 and lockdep's
#              raw-lock nesting check
# debian       Debian 11's own armhf kernel, 5.10.0-32-armmp, and its
#              headers, as Debian ships them: not built here
#              (board/debian-kernel.sh)
# debian-rt    the same for Debian 11's PREEMPT_RT kernel, 5.10.0-32-rt-armmp
#
# The tree is Debian's linux-source-6.1 (Debian 12, installed by
# scripts/deps.sh) or, for the 510 flavours, Debian 11's linux-source-5.10
# (fetched by scripts/fetch-linux-source-5.10.sh), patched for the flavours
# that have a patch set, built for ARM from allnoconfig plus the flavour's
# merged configuration. Each flavour is cached under
# ${XDG_CACHE_HOME:-$HOME/.cache}/qkgpio, keyed by the source package
# version and a hash of the merged configuration, of the patch set and of
# the build's steps. A build happens
# in a temporary directory next to the cache entry and is renamed into place
# only once it is complete, so an interrupted build is never taken for a
# finished one.
set -euo pipefail

board_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_dir=$(dirname "$board_dir")
. "$board_dir/flavours.sh"
flavours=("${board_flavours[@]}")
flavour=${1:-$board_default_flavour}
cross_compile=arm-linux-gnueabihf-
cache_dir=${XDG_CACHE_HOME:-$HOME/.cache}/qkgpio

say() { echo "qkgpio: $*" >&2; }
die() { say "$*"; exit 1; }

[ $# -le 1 ] && [[ " ${flavours[*]} " == *" $flavour "* ]] ||
	die "usage: board/kernel.sh [${flavours[*]}]"
case $flavour in
debian) exec "$board_dir/debian-kernel.sh" armmp ;;
debian-rt) exec "$board_dir/debian-kernel.sh" rt-armmp ;;
esac

# The overlays of a flavour, in the order they apply.
overlays() {
	case $1 in
	debug) ;;
	smp-release) echo smp release ;;
	510-release) echo 510 release ;;
	510-rt) echo 510 rt ;;
	*) echo "$1" ;;
	esac
}

# The Debian source package of a flavour.
source_package_of() {
	case $1 in
	510*) echo linux-source-5.10 ;;
	*) echo linux-source-6.1 ;;
	esac
}

# The patch set applied to a flavour's source before it is configured, or
# nothing: Debian's RT patch set for 5.10, which linux-source-5.10 ships
# beside the source tarball (xz-compressed, for patch -p1).
patch_of() {
	case $1 in
	510-rt) echo "$cache_dir/linux-source-5.10/usr/src/linux-patch-5.10-rt.patch.xz" ;;
	esac
}

# The compiler flags of a flavour's kernel build. 5.10's kmemleak (510)
# drops a fixed count of its own frames from an allocation's stack trace,
# but gcc turns some of those calls into sibling calls (kmemleak_alloc to
# create_object, for one), which leave no frame: the count then eats the
# allocating function's frame, and a leak no longer names the module whose
# code made it. Without sibling calls the count holds.
kernel_cflags() {
	case $1 in
	510 | 510-rt) echo -fno-optimize-sibling-calls ;;
	esac
}

# The version of a flavour's source package, or "none" when it is not
# there (5.10 not fetched yet).
version_of() {
	local package

	package=$(source_package_of "$1")
	case $package in
	linux-source-5.10)
		cat "$cache_dir/$package/VERSION" 2>/dev/null || echo none ;;
	*)
		dpkg-query -W -f='${Version}' "$package" 2>/dev/null ||
			stat -c %Y-%s "/usr/src/$package.tar.xz" 2>/dev/null ||
			echo none ;;
	esac
}

# The flavour's configuration: config.fragment, then its overlays, where a
# later line for an option replaces an earlier one. Comments are dropped.
merged_config() {
	local overlay files=("$board_dir/kernel/config.fragment")

	for overlay in $(overlays "$1"); do
		files+=("$board_dir/kernel/$overlay.overlay")
	done
	awk '
		/^CONFIG_[A-Za-z0-9_]+=/ { opt = $0; sub(/=.*/, "", opt) }
		/^# CONFIG_[A-Za-z0-9_]+ is not set$/ { opt = $2 }
		opt != "" {
			if (!(opt in line)) order[++n] = opt
			line[opt] = $0
			opt = ""
		}
		END { for (i = 1; i <= n; i++) print line[order[i]] }
	' "${files[@]}"
}

# The cache entry of a flavour: its name changes with the source package,
# the merged configuration, the compiler flags, the patch set's content and
# the build's own steps (build_tree and the functions it calls), not with
# the rest of this script. A patched tree has an entry of its own, apart
# from the plain tree of the same source.
entry_name() {
	local patch

	patch=$(patch_of "$1")
	echo "linux-$(version_of "$1")-$1-$({ merged_config "$1"; kernel_cflags "$1"
		declare -f build_tree kmake check_config
		[ -z "$patch" ] || sha256sum 2>/dev/null <"$patch" || echo none; } |
		sha256sum | cut -c1-12)"
}

kmake() {
	make -C "$tree" -j"$jobs" ARCH=arm CROSS_COMPILE="$cross_compile" \
		KBUILD_BUILD_USER=qkgpio KBUILD_BUILD_HOST=board "$@"
}

# Every line of the merged configuration must hold in .config: a value it
# sets must be there verbatim, an option it leaves unset must not be set.
check_config() {
	local config=$tree/.config line opt bad=0

	while IFS= read -r line; do
		case $line in
		CONFIG_*=*)
			if ! grep -qxF -- "$line" "$config"; then
				opt=${line%%=*}
				say "config: wanted $line, got $(grep -E "^(# )?${opt}[= ]" "$config" || echo "$opt absent")"
				bad=1
			fi
			;;
		"# CONFIG_"*" is not set")
			opt=${line#\# }
			opt=${opt%% *}
			if grep -q "^$opt=" "$config"; then
				say "config: wanted $opt unset, got $(grep "^$opt=" "$config")"
				bad=1
			fi
			;;
		esac
	done <"$work/config"
	return $bad
}

fail() {
	say "kernel build failed: $*; full log: $log"
	tail -n 15 "$log" >&2
	exit 1
}

# Unpacks the source into $work, applies the flavour's patch set, if any
# (every hunk must apply), configures it for the flavour, checks the
# configuration and builds the tree at $tree.
build_tree() {
	{
		tar -I 'xz -T0' -xf "$source_tarball" -C "$work" &&
		{ [ -z "$patch" ] || xzcat "$patch" |
			patch -p1 -s --forward -d "$tree"; } &&
		KCONFIG_ALLCONFIG=$config kmake allnoconfig
	} >"$log" 2>&1 || fail "unpacking or configuring"
	check_config || fail ".config does not hold the $flavour configuration"
	kmake KCFLAGS="$(kernel_cflags "$flavour")" all >>"$log" 2>&1 ||
		fail "make all"
	[ -f "$tree/arch/arm/boot/zImage" ] && [ -f "$tree/Module.symvers" ] &&
		[ -x "$tree/usr/gen_init_cpio" ] ||
		fail "zImage, Module.symvers or usr/gen_init_cpio missing"
}

source_package=$(source_package_of "$flavour")
case $source_package in
linux-source-5.10)
	source_tarball=$("$repo_dir/scripts/fetch-linux-source-5.10.sh" "$cache_dir") ||
		die "cannot fetch $source_package" ;;
*)
	source_tarball=/usr/src/$source_package.tar.xz
	[ -r "$source_tarball" ] ||
		die "$source_tarball not found; install $source_package (scripts/deps.sh)" ;;
esac
patch=$(patch_of "$flavour")
[ -z "$patch" ] || [ -r "$patch" ] ||
	die "$patch not found beside $source_tarball"
command -v "${cross_compile}gcc" >/dev/null ||
	die "${cross_compile}gcc not found; install gcc-arm-linux-gnueabihf (scripts/deps.sh)"

version=$(version_of "$flavour")
name=$(entry_name "$flavour")
kdir=$cache_dir/$name
log=$cache_dir/$name.log

# A tree's time stamp is its last use: the clean-up below spares trees in use.
if [ -d "$kdir" ]; then
	touch "$kdir"
	echo "$kdir"
	exit 0
fi

mkdir -p "$cache_dir"
# One build of a flavour at a time; whoever waited finds the finished tree.
exec 9>"$cache_dir/.lock-$flavour"
flock 9
if [ -d "$kdir" ]; then
	echo "$kdir"
	exit 0
fi

# Left over by a build of this flavour that was killed outright; none runs
# now. The hash's and mktemp's lengths keep the name of a flavour that
# begins with this one's (510-rt, 510-release for 510) out of the match.
rm -rf "$cache_dir"/.build-linux-"$version"-"$flavour"-????????????.??????
work=$(mktemp -d "$cache_dir/.build-$name.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=$work/$source_package
config=$work/config
merged_config "$flavour" >"$config"

# QKGPIO_JOBS bounds the build's jobs on a shared machine.
jobs=${QKGPIO_JOBS:-$(nproc)}
say "building the $flavour board kernel ($source_package $version${patch:+, ${patch##*/}}, $jobs jobs; first run only); log: $log"
start=$SECONDS
build_tree
mv "$tree" "$kdir"
say "$flavour board kernel built in $((SECONDS - start)) s: $kdir"

# Trees that no flavour names any more are stale (a fragment, an overlay or
# the build's steps changed); they go once nobody has used them for a day:
# every clone and work tree of the machine shares the cache, and one at an
# older revision still boots the trees its own flavours name. The fetched
# 5.10 source (linux-source-5.10/) stays.
keep=()
for f in "${flavours[@]}"; do
	case $f in debian*) continue ;; esac
	n=$(entry_name "$f")
	keep+=(! -name "$n" ! -name "$n.log")
done
find "$cache_dir" -maxdepth 1 -name 'linux-*' ! -name 'linux-source-*' \
	-mmin +1440 "${keep[@]}" \
	-exec rm -rf {} +

echo "$kdir"
