#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fetches Debian 11's linux-source-5.10 once (scripts/fetch-debian11.sh)
# and prints the path of its source tarball as the only line on stdout.
#
#   scripts/fetch-linux-source-5.10.sh CACHE_DIR
#
# The package is unpacked into CACHE_DIR/linux-source-5.10/, with its
# version in the file VERSION there.
set -euo pipefail

package=linux-source-5.10

[ $# -eq 1 ] || { echo "usage: scripts/fetch-linux-source-5.10.sh CACHE_DIR" >&2; exit 1; }
dest=$("$(dirname "${BASH_SOURCE[0]}")/fetch-debian11.sh" "$1" "$package" "$package")
tarball=$dest/usr/src/$package.tar.xz
[ -r "$tarball" ] || { echo "qkgpio: $dest holds no usr/src/$package.tar.xz" >&2; exit 1; }
echo "$tarball"
