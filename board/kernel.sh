#!/usr/bin/env bash
# Builds the emulated board's kernel once and prints the path of its build
# tree (usable as KDIR for external modules) as the only line on stdout.
#
# The tree is Debian's linux-source-6.1 built for ARM from allnoconfig plus
# board/kernel/config.fragment. It is cached under
# ${XDG_CACHE_HOME:-$HOME/.cache}/qkgpio, keyed by the source package version
# and a hash of the fragment and of this script. A build happens in a
# temporary directory next to the cache entry and is renamed into place only
# once it is complete, so an interrupted build is never taken for a finished
# one.
set -euo pipefail

board_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fragment=$board_dir/kernel/config.fragment
source_package=linux-source-6.1
source_tarball=/usr/src/$source_package.tar.xz
cross_compile=arm-linux-gnueabihf-
cache_dir=${XDG_CACHE_HOME:-$HOME/.cache}/qkgpio

say() { echo "qkgpio: $*" >&2; }
die() { say "$*"; exit 1; }

[ -r "$source_tarball" ] ||
	die "$source_tarball not found; install $source_package (scripts/deps.sh)"
command -v "${cross_compile}gcc" >/dev/null ||
	die "${cross_compile}gcc not found; install gcc-arm-linux-gnueabihf (scripts/deps.sh)"

version=$(dpkg-query -W -f='${Version}' "$source_package" 2>/dev/null) ||
	version=$(stat -c %Y-%s "$source_tarball")
key=$(cat "$fragment" "${BASH_SOURCE[0]}" | sha256sum | cut -c1-12)
name=linux-$version-$key
kdir=$cache_dir/$name
log=$cache_dir/$name.log

if [ -d "$kdir" ]; then
	echo "$kdir"
	exit 0
fi

mkdir -p "$cache_dir"
# One build at a time; whoever waited finds the finished tree.
exec 9>"$cache_dir/.lock"
flock 9
if [ -d "$kdir" ]; then
	echo "$kdir"
	exit 0
fi

# Left over by a build that was killed outright; none runs now.
rm -rf "$cache_dir"/.build-*
work=$(mktemp -d "$cache_dir/.build-$name.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=$work/$source_package

jobs=$(nproc)
say "building the board kernel ($source_package $version, $jobs jobs; first run only); log: $log"
start=$SECONDS

kmake() {
	make -C "$tree" -j"$jobs" ARCH=arm CROSS_COMPILE="$cross_compile" \
		KBUILD_BUILD_USER=qkgpio KBUILD_BUILD_HOST=board "$@"
}

# Every line of the fragment must hold in .config: a value it sets must be
# there verbatim, an option it leaves unset must not be set.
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
	done <"$fragment"
	return $bad
}

fail() {
	say "kernel build failed: $*; full log: $log"
	tail -n 15 "$log" >&2
	exit 1
}

{
	tar -I 'xz -T0' -xf "$source_tarball" -C "$work" &&
	KCONFIG_ALLCONFIG=$fragment kmake allnoconfig
} >"$log" 2>&1 || fail "unpacking or configuring"
check_config || fail "the configuration does not hold the fragment's values"
kmake all >>"$log" 2>&1 || fail "make all"
[ -f "$tree/arch/arm/boot/zImage" ] && [ -f "$tree/Module.symvers" ] &&
	[ -x "$tree/usr/gen_init_cpio" ] ||
	fail "zImage, Module.symvers or usr/gen_init_cpio missing"

mv "$tree" "$kdir"
say "board kernel built in $((SECONDS - start)) s: $kdir"

# Trees of other keys are stale (the fragment or this script changed); they
# go once nobody can still be using them.
find "$cache_dir" -maxdepth 1 -name 'linux-*' -mmin +60 \
	! -name "$name" ! -name "$name.log" -exec rm -rf {} +

echo "$kdir"
