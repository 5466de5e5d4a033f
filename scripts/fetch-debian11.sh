#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fetches packages of Debian 11 once, unpacks them together into
# CACHE_DIR/NAME/ and prints that directory as the only line on stdout.
#
#   scripts/fetch-debian11.sh [--suite SUITE] CACHE_DIR NAME PACKAGE[:ARCH]...
#
# --suite takes them from another suite of the same archive instead (the
# board's Python comes from Debian 12's bookworm), with an apt state of
# that suite's own.
#
# The packages come from the suite bullseye of the Debian archive that the
# machine's own apt sources name, through an apt state of its own under
# CACHE_DIR (its own sources list, lists and caches, for the host's
# architecture and armhf),
# so the machine's apt setup is neither read for packages nor changed:
# adding bullseye to the machine's sources would let apt mix suites on the
# host. The Release file must verify against the Debian archive keyring.
# Each package is the suite's newest version; they are unpacked with
# dpkg-deb, and the first package's version goes in the file VERSION, the
# list of all in PACKAGES ("NAME:ARCH VERSION" lines). A later call finds
# the directory complete and does not go to the network.
set -euo pipefail

suite=bullseye
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
apt_sources=${QKGPIO_APT_SOURCES:-/etc/apt}
host_arch=$(dpkg --print-architecture)

say() { echo "qkgpio: $*" >&2; }
die() { say "$*"; exit 1; }

if [ "${1:-}" = --suite ] && [ $# -ge 2 ]; then
	suite=$2
	shift 2
fi
[ $# -ge 3 ] || die "usage: scripts/fetch-debian11.sh [--suite SUITE] CACHE_DIR NAME PACKAGE[:ARCH]..."
cache_dir=$1
name=$2
shift 2
packages=("$@")
dest=$cache_dir/$name

found() { [ -s "$dest/VERSION" ]; }
if found; then
	echo "$dest"
	exit 0
fi

[ -r "$keyring" ] ||
	die "$keyring not found; install debian-archive-keyring (scripts/deps.sh)"
mkdir -p "$cache_dir"
exec 9>"$cache_dir/.lock-$name"
flock 9
if found; then
	echo "$dest"
	exit 0
fi

# The Debian mirrors that the machine's apt sources use for a release's main
# suite (not its -security or -updates suites), one per line, in the order
# given; one-line .list files and deb822 .sources files alike.
machine_mirrors() {
	local lists=() stanzas=()

	[ ! -r "$apt_sources/sources.list" ] || lists+=("$apt_sources/sources.list")
	for f in "$apt_sources"/sources.list.d/*.list; do
		[ ! -r "$f" ] || lists+=("$f")
	done
	for f in "$apt_sources"/sources.list.d/*.sources; do
		[ ! -r "$f" ] || stanzas+=("$f")
	done
	{
		[ ${#lists[@]} -eq 0 ] || awk '
			{ sub(/#.*/, "") }
			$1 != "deb" { next }
			{
				i = 2
				if ($i ~ /^\[/) {
					while (i < NF && $i !~ /\]$/) i++
					i++
				}
				if ($(i + 1) ~ /^[a-z]+$/) print $i
			}' "${lists[@]}"
		[ ${#stanzas[@]} -eq 0 ] || awk '
			function flush() {
				if (deb && enabled && plain)
					for (i = 1; i <= n; i++) print uris[i]
				deb = 0; enabled = 1; plain = 0; n = 0
			}
			BEGIN { flush() }
			/^[ \t]*#/ { next }
			/^[ \t]*$/ { flush(); next }
			{
				key = tolower($1); sub(/:$/, "", key)
				if (key == "types") { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
				else if (key == "uris") { for (i = 2; i <= NF; i++) uris[++n] = $i }
				else if (key == "suites") { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+$/) plain = 1 }
				else if (key == "enabled") enabled = (tolower($2) != "no")
			}
			END { flush() }' "${stanzas[@]}"
	} | sed 's:/*$::' | awk '!seen[$0]++'
}

mapfile -t mirrors < <(machine_mirrors)
[ ${#mirrors[@]} -gt 0 ] ||
	die "no Debian mirror in $apt_sources/sources.list or sources.list.d/; cannot fetch ${packages[*]}"

state=$cache_dir/apt-$suite
work=$(mktemp -d "$cache_dir/.fetch-$name.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/apt.log
mkdir -p "$state/lists/partial" "$state/archives/partial"
: >"$state/status"

# apt_state apt-get|apt-cache ARGS...: apt on the project's own state, for
# the host's architecture (its programs) and armhf (the board's). It runs as the
# caller: the state belongs to the caller, not to apt's sandbox user.
apt_state() {
	local tool=$1

	shift
	"$tool" -q \
		-o APT::Sandbox::User="$(id -un)" \
		-o Dir::Etc::SourceList="$state/sources.list" \
		-o Dir::Etc::SourceParts=/dev/null \
		-o Dir::Etc::Preferences=/dev/null \
		-o Dir::Etc::PreferencesParts=/dev/null \
		-o Dir::State::Lists="$state/lists" \
		-o Dir::State::status="$state/status" \
		-o Dir::Cache="$state" \
		-o Dir::Cache::archives="$state/archives" \
		-o Acquire::Languages=none \
		-o APT::Architecture="$host_arch" \
		-o APT::Architectures::="$host_arch" -o APT::Architectures::=armhf \
		"$@"
}

# newest PACKAGE[:ARCH]: the suite's newest version of the package.
newest() {
	apt_state apt-cache show "$1" 2>>"$log" |
		sed -n 's/^Version: //p' | sort -V | tail -n 1
}

# The first mirror that serves the suite, signed by the archive's keyring.
version=
for mirror in "${mirrors[@]}"; do
	echo "deb [signed-by=$keyring] $mirror $suite main" >"$state/sources.list"
	if apt_state apt-get update >>"$log" 2>&1 &&
		version=$(newest "${packages[0]}") && [ -n "$version" ]; then
		break
	fi
	version=
done
if [ -z "$version" ]; then
	tail -n 20 "$log" >&2
	die "Debian's suite $suite is not reachable, or has no ${packages[0]}, at: ${mirrors[*]}"
fi

mkdir "$work/pkg" "$work/debs"
for package in "${packages[@]}"; do
	package_version=$(newest "$package")
	[ -n "$package_version" ] || die "Debian's suite $suite has no $package"
	say "fetching $package $package_version from Debian ($mirror $suite)"
	(cd "$work/debs" && apt_state apt-get download "$package=$package_version") \
		>>"$log" 2>&1 || {
		tail -n 20 "$log" >&2
		die "apt-get download $package=$package_version failed"
	}
	echo "$package $package_version" >>"$work/pkg/PACKAGES"
done
for deb in "$work"/debs/*.deb; do
	dpkg-deb -x "$deb" "$work/pkg"
done
echo "$version" >"$work/pkg/VERSION"
rm -rf "$dest"
mv "$work/pkg" "$dest"
echo "$dest"
