#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fetches Debian 12's Python for armhf once, as a root tree for the board's
# image, and prints the tree's path as the only line on stdout.
#
#   scripts/fetch-debian-python.sh CACHE_DIR
#
# The packages come from the suite bookworm through
# scripts/fetch-debian11.sh --suite bookworm, with an apt state of the
# project's own: the machine's apt and dpkg setup, its architectures
# included, stay as they are. The tree holds /usr/bin/python3.11 and the
# libraries it loads; a later call finds it and does not go to the network.
set -euo pipefail

python=python3.11
packages=(
	"$python-minimal:armhf" "lib$python-minimal:armhf"
	"lib$python-stdlib:armhf" libexpat1:armhf zlib1g:armhf libffi8:armhf
	libgcc-s1:armhf libc6:armhf
)

[ $# -eq 1 ] || { echo "usage: scripts/fetch-debian-python.sh CACHE_DIR" >&2; exit 1; }
# The cache entry's name changes with the list of packages.
key=$(printf '%s\n' "${packages[@]}" | sha256sum | cut -c1-12)
tree=$("$(dirname "${BASH_SOURCE[0]}")/fetch-debian11.sh" --suite bookworm \
	"$1" "debian-$python-armhf-$key" "${packages[@]}")
[ -x "$tree/usr/bin/$python" ] ||
	{ echo "qkgpio: $tree holds no /usr/bin/$python" >&2; exit 1; }
echo "$tree"
