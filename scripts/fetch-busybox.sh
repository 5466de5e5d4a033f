#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Unpacks Debian's busybox-static for armhf into DIR (DIR/bin/busybox), for
# the board's shell. The package comes through apt, which checks it against
# the signed archive; it is unpacked, not installed, so the host keeps its
# own packages as they are.
#
#   scripts/fetch-busybox.sh DIR
set -euo pipefail

dest=${1:?usage: fetch-busybox.sh DIR}
package=busybox-static:armhf

[ -x "$dest/bin/busybox" ] && exit 0

as_root() {
	if [ "$(id -u)" -ne 0 ]; then
		echo "The board's shell needs armhf packages from apt. Run first:" >&2
		echo "  sudo dpkg --add-architecture armhf && sudo apt-get update" >&2
		exit 1
	fi
	"$@"
}

if ! dpkg --print-foreign-architectures | grep -qx armhf; then
	as_root dpkg --add-architecture armhf
	as_root apt-get update >/dev/null
fi
if [ -z "$(apt-cache madison "$package" 2>/dev/null)" ]; then
	as_root apt-get update >/dev/null
fi

work=$(mktemp -d -t qkgpio-busybox.XXXXXX)
trap 'rm -rf "$work"' EXIT
# apt's own download user must be able to write the directory.
chmod 0755 "$work"
(cd "$work" && apt-get download -q "$package" >/dev/null 2>&1) || {
	echo "cannot download $package with apt-get" >&2
	exit 1
}
mkdir -p "$work/root"
dpkg-deb -x "$work"/busybox-static_*_armhf.deb "$work/root"
mkdir -p "$dest/bin"
install -m 0755 "$work/root/bin/busybox" "$dest/bin/busybox.new"
mv "$dest/bin/busybox.new" "$dest/bin/busybox"
