#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Python package's wheel offline, as docs/packaging.md says,
# installs it and `pip install ./python` into staging roots, and imports
# the package from there: its version is the project's, it is pure Python
# with no dependency, and its type marker is installed. The README's
# install runs in a fresh venv of Debian's Python, which has no wheel
# package; so does an editable install (pip install -e), which imports the
# package from the source tree itself. A copy of python/ without the
# project's VERSION beside it refuses to build.
#
#   tests/packaging/python_test.sh [PYTHON]   (default /usr/bin/python3,
#                                             Debian's)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/source_copy.sh"

python=${1:-/usr/bin/python3}
version=$(head -n 1 "$repo/VERSION")
work=$(mktemp -d -t qkgpio-python-packaging.XXXXXX)
trap 'rm -rf "$work"' EXIT
# No index, no download: what the build needs is on the machine.
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 PYTHONDONTWRITEBYTECODE=1

# copy_python_source DEST: python/ as a checkout has it, and VERSION.
copy_python_source() {
	mkdir -p "$1"
	cp "$repo/VERSION" "$1/"
	cp -r "$repo/python" "$1/python"
	rm -rf "$1/python/build" "$1/python"/*.egg-info
	find "$1/python" -name __pycache__ -prune -exec rm -rf {} +
}

# check_installed ROOT: the package imports from below ROOT, alone.
check_installed() {
	local root=$1 site

	site=$(find "$root" -type d -name qkgpio -path '*-packages/qkgpio' -printf '%h\n')
	[ -n "$site" ] && [ "$(wc -l <<<"$site")" = 1 ] ||
		fail "not one installed package below $root: $(find "$root" | head -n 20)"
	[ -f "$site/qkgpio/py.typed" ] || fail "no py.typed in $site/qkgpio"
	(cd "$work" && PYTHONPATH=$site "$python" -s - "$site" "$version") <<'PY' ||
import importlib.metadata
import sys

import qkgpio

site, version = sys.argv[1:]
assert qkgpio.__file__.startswith(site + "/"), qkgpio.__file__
assert qkgpio.__version__ == version, qkgpio.__version__
metadata = importlib.metadata.metadata("qkgpio")
assert metadata["Version"] == version, metadata["Version"]
assert metadata["Requires-Python"] == ">=3.9", metadata["Requires-Python"]
assert not metadata.get_all("Requires-Dist"), metadata.get_all("Requires-Dist")
assert qkgpio.Pin.parse("GPIO3_B5").line == 109
PY
		fail "the package installed below $root does not import as it should"
}

copy_python_source "$work/src"

# The wheel: pure Python, its version the project's.
"$python" -m pip wheel -q --no-deps -w "$work/dist" \
	"$work/src/python" >"$work/wheel.log" 2>&1 ||
	fail "pip wheel fails: $(cat "$work/wheel.log")"
wheel=$work/dist/qkgpio-$version-py3-none-any.whl
[ -f "$wheel" ] || fail "no $wheel: $(ls "$work/dist")"
compiled=$("$python" -m zipfile -l "$wheel" | grep -Ev '^File Name|\.py |/py\.typed |\.dist-info/' || true)
[ -z "$compiled" ] || fail "the wheel holds more than Python sources: $compiled"

"$python" -m pip install -q --no-deps --root "$work/wheel-root" "$wheel" \
	>"$work/install.log" 2>&1 ||
	fail "pip install of the wheel fails: $(cat "$work/install.log")"
check_installed "$work/wheel-root"

(cd "$work/src" && "$python" -m pip install -q --no-deps \
	--root "$work/source-root" ./python) >"$work/install.log" 2>&1 ||
	fail "pip install ./python fails: $(cat "$work/install.log")"
check_installed "$work/source-root"

# The README's install: a plain venv of Debian's own /usr/bin/python3 (not
# a python3 that may come first on the PATH), with only the pip and
# setuptools that the venv brings and no wheel package, offline.
/usr/bin/python3 -m venv "$work/venv"
if "$work/venv/bin/python" -c 'import wheel' 2>/dev/null; then
	fail "the fresh venv has the wheel package: the check would prove nothing"
fi
(cd "$work/src" && "$work/venv/bin/pip" install -q ./python) \
	>"$work/venv.log" 2>&1 ||
	fail "the README's install fails in a fresh venv: $(cat "$work/venv.log")"
(cd "$work" && "$work/venv/bin/python" -s - "$work/venv" "$version") <<'PY' ||
import sys

import qkgpio

venv, version = sys.argv[1:]
assert qkgpio.__file__.startswith(venv + "/lib/"), qkgpio.__file__
assert qkgpio.__version__ == version, qkgpio.__version__
PY
	fail "the package installed in a fresh venv does not import as it should"

# An editable install, offline, in another fresh venv: the package is the
# source tree's, and a change there is what the venv imports.
/usr/bin/python3 -m venv "$work/editable"
(cd "$work/src" && "$work/editable/bin/pip" install -q -e ./python) \
	>"$work/editable.log" 2>&1 ||
	fail "pip install -e ./python fails in a fresh venv: $(cat "$work/editable.log")"
echo 'EDITED = True' >>"$work/src/python/qkgpio/_version.py"
(cd "$work" && "$work/editable/bin/python" -s - "$work/src/python" "$version") <<'PY' ||
import importlib
import sys

import qkgpio

source, version = sys.argv[1:]
assert qkgpio.__file__ == source + "/qkgpio/__init__.py", qkgpio.__file__
assert qkgpio.__version__ == version, qkgpio.__version__
assert importlib.import_module("qkgpio._version").EDITED
PY
	fail "the editable install does not import the source tree's package"

# Without the project's VERSION there is no version to build with.
mkdir -p "$work/alone"
cp -r "$work/src/python" "$work/alone/python"
if "$python" -m pip wheel -q --no-build-isolation --no-deps -w "$work/alone/dist" \
	"$work/alone/python" >"$work/alone.log" 2>&1; then
	fail "built without the project's VERSION"
fi
grep -q "qkgpio: no file VERSION in $work/alone: build the package in the project's tree" \
	"$work/alone.log" || fail "no error naming VERSION: $(cat "$work/alone.log")"
echo "packaging.python: the wheel qkgpio-$version builds offline, installs and imports, in a fresh venv too, and installs editable"
