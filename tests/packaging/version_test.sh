#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One version: the file VERSION at the top of the tree. CMake reads it
# (cmake/qkgpio_version.cmake), and so do the Buildroot packages; the files
# that cannot read it must say the same: dkms.conf's PACKAGE_VERSION, the
# Yocto recipes' file names, and every version of QkGpio's that the README
# or a document under docs/ names.
#
#   tests/packaging/version_test.sh
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
failed=0
fail() { echo "version test: $*" >&2; failed=1; }

[ "$(wc -l <"$repo/VERSION")" = 1 ] || fail "VERSION is not one line"
version=$(head -n 1 "$repo/VERSION")
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
	{ echo "version test: VERSION holds '$version', not MAJOR.MINOR.PATCH" >&2; exit 1; }

dkms=$(sed -n 's/^PACKAGE_VERSION="\(.*\)"$/\1/p' "$repo/dkms.conf")
[ "$dkms" = "$version" ] || fail "dkms.conf has PACKAGE_VERSION '$dkms'"

# A recipe named NAME_git.bb names no version of its own (its PV follows
# the revision); every other one is NAME_VERSION.bb.
recipes=$(cd "$repo/packaging/yocto" && ls recipes-*/*/*.bb)
[ -n "$recipes" ] || fail "no Yocto recipes"
while read -r recipe; do
	case ${recipe##*/} in
	*_git.bb | *_"$version".bb) ;;
	*) fail "the Yocto recipe $recipe is not NAME_$version.bb" ;;
	esac
done <<<"$recipes"

# The Buildroot packages as Buildroot reads them: each one's VERSION
# variable, with the package infrastructures' macros standing empty.
buildroot=$repo/packaging/buildroot
packages=$(cd "$buildroot/package" && ls -d */ | tr -d / |
	tr 'a-z-' 'A-Z_' | tr '\n' ' ')
versions=$(make -s --no-print-directory -f - print \
	BR2_EXTERNAL_QKGPIO_PATH="$buildroot" PACKAGES="$packages" <<'EOF'
kernel-module :=
generic-package :=
cmake-package :=
python-package :=
include $(sort $(wildcard $(BR2_EXTERNAL_QKGPIO_PATH)/package/*/*.mk))
print:
	@$(foreach p,$(PACKAGES),echo '$(p) $($(p)_VERSION)';)
EOF
)
[ -n "$versions" ] || fail "no Buildroot packages"
while read -r package value; do
	[ "${value:-}" = "$version" ] ||
		fail "the Buildroot package $package has version '${value:-}'"
done <<<"$versions"

# Versions that the documents name: qkgpio-2.0.0, qkgpio/2.0.0,
# qkgpio_2.0.0.bb, libqkgpio.so.2.0.0, and the major in libqkgpio.so.2.
named=$(cd "$repo" && grep -noE \
	'(qkgpio[-/_]|libqkgpio\.so\.)[0-9]+(\.[0-9]+\.[0-9]+)?' \
	README.md docs/*.md 2>/dev/null || true)
while IFS=: read -r file line text; do
	[ -n "$file" ] || continue
	number=${text##*[-/_]}
	number=${number#libqkgpio.so.}
	[ "$number" = "$version" ] || [ "$number" = "${version%%.*}" ] ||
		fail "$file:$line names $text"
done <<<"$named"

[ "$failed" = 0 ] || exit 1
echo "ok: version $version everywhere"
