# SPDX-License-Identifier: MIT
"""The build of the package qkgpio: a PEP 517 backend on the standard
library alone, so that pip, ``python -m build``, Yocto and Buildroot build
the wheel offline in any Python 3.9 or later, a fresh venv included.

The metadata is pyproject.toml's [project] table; the version is the first
line of the project's file VERSION, beside this package's directory, read
by the package's own ``qkgpio/_version.py`` and written into the wheel as
``qkgpio/_built_version.py``. The wheel is pure Python (py3-none-any) and
the same bytes for the same sources.

An editable install (``pip install -e``, PEP 660) gets a wheel without the
package: a ``.pth`` file that puts a finder of the one name ``qkgpio``,
in this tree's ``qkgpio/``, on ``sys.meta_path``, so that the sources are
used as they change and nothing else of the tree becomes importable; the
package then reads its version from the tree's VERSION.
"""

from __future__ import annotations

import base64
import hashlib
import importlib.util
import json
import re
import zipfile
from pathlib import Path
from typing import Any, Dict, List, Optional, Tuple

SOURCE = Path(__file__).resolve().parent.parent
PACKAGE = "qkgpio"
# Every file of the wheel bears this time, so that a build is reproducible.
_ZIP_TIME = (1980, 1, 1, 0, 0, 0)


class UnsupportedOperation(Exception):
    """What this backend does not build: an sdist, which would hold the
    package without the project's VERSION beside it."""


def get_requires_for_build_wheel(
        config_settings: Optional[Dict[str, Any]] = None) -> List[str]:
    """Nothing: the build runs on the standard library."""
    return []


get_requires_for_build_editable = get_requires_for_build_wheel


def build_wheel(wheel_directory: str,
                config_settings: Optional[Dict[str, Any]] = None,
                metadata_directory: Optional[str] = None) -> str:
    """Builds the wheel into wheel_directory; its file name."""
    version = project_version()
    files: List[Tuple[str, bytes]] = []
    for source in sorted((SOURCE / PACKAGE).iterdir()):
        if source.is_file() and (source.suffix == ".py"
                                 or source.name == "py.typed"):
            files.append((f"{PACKAGE}/{source.name}", source.read_bytes()))
    files.append((f"{PACKAGE}/_built_version.py",
                  f"VERSION = {version!r}\n".encode("ascii")))
    return _write_wheel(wheel_directory, version, files)


def build_editable(wheel_directory: str,
                   config_settings: Optional[Dict[str, Any]] = None,
                   metadata_directory: Optional[str] = None) -> str:
    """Builds the wheel of an editable install into wheel_directory: the
    finder of this tree's package, and the metadata; its file name."""
    version = project_version()
    finder = _EDITABLE_FINDER.replace(
        "@PACKAGE_DIR@", repr(str(SOURCE / PACKAGE)))
    files = [(f"_{PACKAGE}_editable.py", finder.encode("utf-8")),
             (f"_{PACKAGE}_editable.pth",
              f"import _{PACKAGE}_editable\n".encode("ascii"))]
    return _write_wheel(wheel_directory, version, files)


# The module of an editable install: finds the package qkgpio, and only it,
# in the tree it was installed from, as long as no earlier entry of
# sys.path has one.
_EDITABLE_FINDER = '''\
"""Finds the package qkgpio of an editable install in its source tree."""

import importlib.util
import os
import sys

_PACKAGE_DIR = @PACKAGE_DIR@


class _Finder:
    @classmethod
    def find_spec(cls, name, path=None, target=None):
        if name != "qkgpio":
            return None
        return importlib.util.spec_from_file_location(
            name, os.path.join(_PACKAGE_DIR, "__init__.py"),
            submodule_search_locations=[_PACKAGE_DIR])


if _Finder not in sys.meta_path:
    sys.meta_path.append(_Finder)
'''


def _write_wheel(wheel_directory: str, version: str,
                 files: List[Tuple[str, bytes]]) -> str:
    """The wheel of files and the metadata, in wheel_directory; its file
    name."""
    project = read_project()
    name = project["name"]
    dist_info = f"{name}-{version}.dist-info"
    files = list(files)
    files.append((f"{dist_info}/METADATA", metadata(project, version)))
    files.append((f"{dist_info}/WHEEL", (
        "Wheel-Version: 1.0\nGenerator: qkgpio_backend\n"
        "Root-Is-Purelib: true\nTag: py3-none-any\n").encode("ascii")))
    record = "".join(f"{path},sha256={_digest(data)},{len(data)}\n"
                     for path, data in files)
    files.append((f"{dist_info}/RECORD",
                  (record + f"{dist_info}/RECORD,,\n").encode("utf-8")))
    wheel = f"{name}-{version}-py3-none-any.whl"
    with zipfile.ZipFile(Path(wheel_directory) / wheel, "w",
                         zipfile.ZIP_DEFLATED) as archive:
        for path, data in files:
            entry = zipfile.ZipInfo(path, _ZIP_TIME)
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data)
    return wheel


def build_sdist(sdist_directory: str,
                config_settings: Optional[Dict[str, Any]] = None) -> str:
    """Refused: the package builds from the project's tree only."""
    raise UnsupportedOperation(
        "qkgpio builds wheels only, from the project's tree")


def project_version() -> str:
    """The project's one version; the build stops without it."""
    spec = importlib.util.spec_from_file_location(
        "qkgpio_version", SOURCE / PACKAGE / "_version.py")
    assert spec is not None and spec.loader is not None
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    version: Optional[str] = module.read_version(str(SOURCE.parent))
    if version is None:
        raise SystemExit(f"qkgpio: no file VERSION in {SOURCE.parent}: "
                         "build the package in the project's tree")
    if not re.fullmatch(r"[0-9]+(\.[0-9]+)*", version):
        raise SystemExit(f"qkgpio: {SOURCE.parent / 'VERSION'} holds no "
                         f"version: {version!r}")
    return version


def read_project() -> Dict[str, Any]:
    """pyproject.toml's [project] table."""
    table = parse_toml((SOURCE / "pyproject.toml").read_text("utf-8"))
    project: Dict[str, Any] = table["project"]
    return project


def metadata(project: Dict[str, Any], version: str) -> bytes:
    """The wheel's METADATA (core metadata 2.1) of the [project] table."""
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}",
             f"Version: {version}", f"Summary: {project['description']}",
             f"License: {project['license']['text']}"]
    lines += [f"Classifier: {value}" for value in project["classifiers"]]
    lines.append(f"Requires-Python: {project['requires-python']}")
    return ("\n".join(lines) + "\n").encode("utf-8")


def _digest(data: bytes) -> str:
    raw = base64.urlsafe_b64encode(hashlib.sha256(data).digest())
    return raw.rstrip(b"=").decode("ascii")


# The part of TOML that pyproject.toml uses: tables, bare keys, basic and
# literal strings, integers, booleans, arrays over several lines and inline
# tables. tomllib comes with Python 3.11 only, and the build runs on 3.9.
_TOKEN = re.compile(r"""
    \s+ | \#[^\n]* | (?P<string>"(?:[^"\\\n]|\\.)*") | (?P<literal>'[^'\n]*')
    | (?P<word>[A-Za-z0-9_+-]+) | (?P<mark>[\[\]{}=,.])
""", re.VERBOSE)


def parse_toml(text: str) -> Dict[str, Any]:
    """The tables of a pyproject.toml in the part of TOML it uses;
    ``ValueError`` naming the line of anything else."""
    document: Dict[str, Any] = {}
    table = document
    for number, line in _logical_lines(text):
        tokens = _tokens(line, number)
        if not tokens:
            continue
        if tokens[0] == ("mark", "[") and tokens[-1] == ("mark", "]"):
            table = document
            for key in _dotted_key(tokens[1:-1], number):
                table = table.setdefault(key, {})
            continue
        if len(tokens) < 3 or tokens[1] != ("mark", "="):
            raise _unread(number)
        value, rest = _value(tokens[2:], number)
        if rest:
            raise _unread(number)
        table[_key(tokens[0], number)] = value
    return document


def _unread(number: int) -> ValueError:
    return ValueError(f"pyproject.toml: line {number} is not TOML read here")


def _logical_lines(text: str) -> List[Tuple[int, str]]:
    """The lines with their numbers, an array or inline table that spans
    lines joined into the line where it starts."""
    lines: List[Tuple[int, str]] = []
    pending = ""
    start = 1
    for number, line in enumerate(text.split("\n"), 1):
        if not pending:
            start = number
        pending += line + "\n"
        depth = 0
        for kind, value in _tokens(pending, start):
            if kind == "mark" and value in "[{":
                depth += 1
            elif kind == "mark" and value in "]}":
                depth -= 1
        if depth <= 0:
            lines.append((start, pending))
            pending = ""
    if pending:
        raise ValueError(f"pyproject.toml: line {start} does not end")
    return lines


def _tokens(line: str, number: int) -> List[Tuple[str, str]]:
    tokens = []
    position = 0
    while position < len(line):
        match = _TOKEN.match(line, position)
        if not match:
            raise _unread(number)
        position = match.end()
        if match.lastgroup:
            tokens.append((match.lastgroup, match[match.lastgroup]))
    return tokens


def _key(token: Tuple[str, str], number: int) -> str:
    kind, text = token
    if kind == "word":
        return text
    if kind in ("string", "literal"):
        return str(_scalar(token))
    raise _unread(number)


def _dotted_key(tokens: List[Tuple[str, str]], number: int) -> List[str]:
    if not tokens or len(tokens) % 2 == 0 or any(
            token != ("mark", ".") for token in tokens[1::2]):
        raise _unread(number)
    return [_key(token, number) for token in tokens[::2]]


def _scalar(token: Tuple[str, str]) -> Any:
    kind, text = token
    if kind == "string":
        return json.loads(text)
    if kind == "literal":
        return text[1:-1]
    if text in ("true", "false"):
        return text == "true"
    return int(text.replace("_", ""))


def _value(tokens: List[Tuple[str, str]],
           number: int) -> Tuple[Any, List[Tuple[str, str]]]:
    """The value at the start of tokens, and the tokens after it."""
    if not tokens:
        raise _unread(number)
    first, rest = tokens[0], tokens[1:]
    if first == ("mark", "["):
        items: List[Any] = []
        while rest and rest[0] != ("mark", "]"):
            item, rest = _value(rest, number)
            items.append(item)
            if rest and rest[0] == ("mark", ","):
                rest = rest[1:]
            elif not rest or rest[0] != ("mark", "]"):
                raise _unread(number)
        return items, rest[1:]
    if first == ("mark", "{"):
        table: Dict[str, Any] = {}
        while rest and rest[0] != ("mark", "}"):
            if len(rest) < 3 or rest[1] != ("mark", "="):
                raise _unread(number)
            key = _key(rest[0], number)
            table[key], rest = _value(rest[2:], number)
            if rest and rest[0] == ("mark", ","):
                rest = rest[1:]
        return table, rest[1:]
    if first[0] == "mark":
        raise _unread(number)
    try:
        return _scalar(first), rest
    except ValueError:
        raise _unread(number) from None
