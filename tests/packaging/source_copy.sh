# SPDX-License-Identifier: MIT
# Helpers of the packaging tests, sourced: copies of the module's and the
# stand-in QkDemux's sources, as a recipe or DKMS would unpack them, so
# that the tests build outside the work tree and nothing of it is used.

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cross=${CROSS_COMPILE:-arm-linux-gnueabihf-}

fail() { echo "${0##*/}: $*" >&2; exit 1; }

# copy_module_source DEST: the module's sources and build files only.
copy_module_source() {
	local dest=$1

	mkdir -p "$dest"
	(cd "$repo" && cp -r --parents Kbuild Makefile dkms.conf \
		packaging/udev/60-qk-gpio.rules \
		$(find core demux device exports include -name '*.[ch]') "$dest")
}

# copy_tracked_tree DEST: the files git tracks, as the work tree has them.
copy_tracked_tree() {
	local dest=$1

	(cd "$repo" && git ls-files -z |
		while IFS= read -r -d '' f; do
			[ ! -e "$f" ] || printf '%s\0' "$f"
		done | tar --null -T - -cf -) | tar -xf - -C "$dest"
}

# build_qkdemux DEST: the stand-in QkDemux, built; prints its Module.symvers.
build_qkdemux() {
	local dest=$1 kdir=$2

	mkdir -p "$dest"
	cp "$repo"/board/qkdemux/Kbuild "$repo"/board/qkdemux/*.c "$dest"
	mkdir -p "$dest/../../demux"
	cp "$repo"/demux/*.h "$dest/../../demux"
	make -s -C "$kdir" M="$dest" ARCH=arm CROSS_COMPILE="$cross" \
		modules >"$dest/build.log" 2>&1 ||
		{ cat "$dest/build.log" >&2; fail "QkDemux does not build"; }
	echo "$dest/Module.symvers"
}

# modinfo_field KO FIELD
modinfo_field() {
	/sbin/modinfo -F "$2" "$1"
}
