#!/usr/bin/env bash
# Fetches Debian 11's linux-source-5.10 once and prints the path of its
# source tarball as the only line on stdout.
#
#   scripts/fetch-linux-source-5.10.sh CACHE_DIR
#
# The package comes from the suite bullseye of the Debian archive that the
# machine's own apt sources name, through an apt state of its own under
# CACHE_DIR (its own sources list, lists and caches), so the machine's apt
# setup is neither read for packages nor changed: adding bullseye to the
# machine's sources would let apt mix suites on the host. The Release file
# must verify against the Debian archive keyring. The package is unpacked
# with dpkg-deb into CACHE_DIR/linux-source-5.10/, with its version in the
# file VERSION beside the tarball; a later call finds it there and does not
# go to the network.
set -euo pipefail

package=linux-source-5.10
suite=bullseye
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
apt_sources=${QKGPIO_APT_SOURCES:-/etc/apt}

say() { echo "qkgpio: $*" >&2; }
die() { say "$*"; exit 1; }

[ $# -eq 1 ] || die "usage: scripts/fetch-linux-source-5.10.sh CACHE_DIR"
cache_dir=$1
dest=$cache_dir/$package
tarball=$dest/usr/src/$package.tar.xz

found() { [ -r "$tarball" ] && [ -s "$dest/VERSION" ]; }
if found; then
	echo "$tarball"
	exit 0
fi

[ -r "$keyring" ] ||
	die "$keyring not found; install debian-archive-keyring (scripts/deps.sh)"
mkdir -p "$cache_dir"
exec 9>"$cache_dir/.lock-$package"
flock 9
if found; then
	echo "$tarball"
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
	die "no Debian mirror in $apt_sources/sources.list or sources.list.d/; cannot fetch $package"

state=$cache_dir/apt-$suite
work=$(mktemp -d "$cache_dir/.fetch-$package.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/apt.log
mkdir -p "$state/lists/partial" "$state/archives/partial"
: >"$state/status"

# apt_state apt-get|apt-cache ARGS...: apt on the project's own state. It
# runs as the caller: the state belongs to the caller, not to apt's
# sandbox user.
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
		"$@"
}

# The first mirror that serves bullseye, signed by the archive's keyring.
version=
for mirror in "${mirrors[@]}"; do
	echo "deb [signed-by=$keyring] $mirror $suite main" >"$state/sources.list"
	if apt_state apt-get update >>"$log" 2>&1 &&
		version=$(apt_state apt-cache show "$package" 2>>"$log" |
			sed -n 's/^Version: //p' | sort -V | tail -n 1) &&
		[ -n "$version" ]; then
		break
	fi
	version=
done
if [ -z "$version" ]; then
	tail -n 20 "$log" >&2
	die "Debian 11's suite $suite is not reachable, or has no $package, at: ${mirrors[*]}"
fi

say "fetching $package $version from Debian 11 ($mirror $suite)"
(cd "$work" && apt_state apt-get download "$package=$version") >>"$log" 2>&1 || {
	tail -n 20 "$log" >&2
	die "apt-get download $package=$version failed"
}
deb=$(find "$work" -maxdepth 1 -name "${package}_*.deb" -print -quit)
[ -n "$deb" ] || die "apt-get download left no ${package}_*.deb"
mkdir "$work/pkg"
dpkg-deb -x "$deb" "$work/pkg"
[ -r "$work/pkg/usr/src/$package.tar.xz" ] ||
	die "$deb holds no usr/src/$package.tar.xz"
echo "$version" >"$work/pkg/VERSION"
rm -rf "$dest"
mv "$work/pkg" "$dest"
echo "$tarball"
