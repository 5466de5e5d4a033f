#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that the build, the tests and the emulated
# board need. As root it installs what is missing; otherwise it prints the
# one command to run and fails.
set -euo pipefail

packages=(
	build-essential cmake pkg-config
	googletest libgtest-dev libgmock-dev
	gcc-arm-linux-gnueabihf g++-arm-linux-gnueabihf libc6-dev-armhf-cross
	# 6.1's source; the keyring that verifies Debian 11's suite, whence
	# scripts/fetch-linux-source-5.10.sh takes 5.10's
	linux-source-6.1 debian-archive-keyring
	bc bison flex libssl-dev libelf-dev kmod
	cpio xz-utils rsync
	qemu-system-arm
	sparse
	clang libclang-rt-14-dev
	dkms
	valgrind
	# the Python package: its host tests and type check, its wheel built
	# offline, and its install into a fresh venv
	python3 python3-pytest python3-mypy python3-pip python3-venv
)

missing=()
for p in "${packages[@]}"; do
	if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null |
		grep -q 'install ok installed'; then
		missing+=("$p")
	fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
	echo "Missing packages. Install them with:" >&2
	echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
	exit 1
fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp -t qkgpio-apt.XXXXXX.log)
if ! { apt-get update && apt-get install -y --no-install-recommends \
	"${missing[@]}"; } >"$log" 2>&1; then
	echo "apt-get failed; see $log" >&2
	tail -n 20 "$log" >&2
	exit 1
fi
rm -f "$log"
