# SPDX-License-Identifier: MIT
"""The package's build backend: its reading of pyproject.toml agrees with
Python's own TOML reader, and its wheel holds the package, the project's
version and a RECORD that matches, the same bytes at every build."""

import base64
import hashlib
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

PYTHON = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(PYTHON / "backend"))
import qkgpio_backend  # noqa: E402

tomllib = pytest.importorskip("tomllib")
VERSION = (PYTHON.parent / "VERSION").read_text().splitlines()[0]

DOCUMENTS = [
    (PYTHON / "pyproject.toml").read_text(),
    "a = 'x # not a comment'  # a comment\n[b.c]\nd = \"q\\\"\\u00e9\"\n",
    "[t]\nlist = [\n  1,  # one\n  [true, false],\n  {k = 'v', 'w' = \"x\"},\n]\n",
    "[t]\nempty = []\ninline = {}\nn = -3_000\n",
]


@pytest.mark.parametrize("text", DOCUMENTS)
def test_the_backend_reads_pyproject_as_tomllib_does(text):
    assert qkgpio_backend.parse_toml(text) == tomllib.loads(text)


@pytest.mark.parametrize("text, line", [
    ('a = """long"""\n', 1),
    ("[t]\n[[array]]\nx = 1\n", 2),
    ("[t]\nwhen = 1979-05-27\n", 2),
    ("a = 1\nb = [1,\n2\n", 2),
    ("a = 1 2\n", 1),
    ("= 1\n", 1),
])
def test_what_the_backend_does_not_read_it_names_by_line(text, line):
    with pytest.raises(ValueError, match=f"pyproject.toml: line {line} "):
        qkgpio_backend.parse_toml(text)


def test_the_wheel_is_the_package_with_its_version_and_record(tmp_path):
    first, second = tmp_path / "1", tmp_path / "2"
    first.mkdir()
    second.mkdir()
    name = qkgpio_backend.build_wheel(str(first))
    assert name == f"qkgpio-{VERSION}-py3-none-any.whl"
    assert qkgpio_backend.build_wheel(str(second)) == name
    assert (first / name).read_bytes() == (second / name).read_bytes()
    dist_info = f"qkgpio-{VERSION}.dist-info"
    with zipfile.ZipFile(first / name) as wheel:
        files = {entry: wheel.read(entry) for entry in wheel.namelist()}
    sources = {f"qkgpio/{path.name}"
               for path in (PYTHON / "qkgpio").iterdir()
               if path.suffix == ".py" or path.name == "py.typed"}
    assert set(files) == sources | {
        "qkgpio/_built_version.py", f"{dist_info}/METADATA",
        f"{dist_info}/WHEEL", f"{dist_info}/RECORD"}
    assert files["qkgpio/_built_version.py"] == (
        f"VERSION = {VERSION!r}\n".encode())
    metadata = files[f"{dist_info}/METADATA"].decode().splitlines()
    assert metadata[:5] == [
        "Metadata-Version: 2.1", "Name: qkgpio", f"Version: {VERSION}",
        "Summary: Claim and drive GPIO lines through QkGpio's /dev/qk_gpio",
        "License: MIT"]
    assert "Classifier: License :: OSI Approved :: MIT License" in metadata
    assert metadata[-1] == "Requires-Python: >=3.9"
    record = files[f"{dist_info}/RECORD"].decode().splitlines()
    assert record[-1] == f"{dist_info}/RECORD,,"
    for line in record[:-1]:
        path, digest, size = line.split(",")
        data = files[path]
        assert digest == "sha256=" + base64.urlsafe_b64encode(
            hashlib.sha256(data).digest()).rstrip(b"=").decode()
        assert int(size) == len(data)
    assert len(record) == len(files)


def test_the_backend_needs_nothing_and_builds_no_sdist(tmp_path):
    assert qkgpio_backend.get_requires_for_build_wheel() == []
    with pytest.raises(qkgpio_backend.UnsupportedOperation):
        qkgpio_backend.build_sdist(str(tmp_path))


def test_an_editable_wheel_finds_the_package_in_this_tree_and_nothing_else(
        tmp_path):
    name = qkgpio_backend.build_editable(str(tmp_path))
    assert name == f"qkgpio-{VERSION}-py3-none-any.whl"
    assert qkgpio_backend.get_requires_for_build_editable() == []
    site = tmp_path / "site"
    with zipfile.ZipFile(tmp_path / name) as wheel:
        assert sorted(entry for entry in wheel.namelist()
                      if ".dist-info/" not in entry) == [
            "_qkgpio_editable.pth", "_qkgpio_editable.py"]
        wheel.extractall(site)
    shown = subprocess.run(
        [sys.executable, "-I", "-B", "-c",
         "import importlib.util, site, sys; site.addsitedir(sys.argv[1]); "
         "import qkgpio; print(qkgpio.__file__); print(qkgpio.__version__); "
         "print(importlib.util.find_spec('qkgpio_backend'))", str(site)],
        capture_output=True, text=True, check=True, cwd=tmp_path,
        env={"PYTHONDONTWRITEBYTECODE": "1"})
    assert shown.stdout.splitlines() == [
        str(PYTHON / "qkgpio" / "__init__.py"), VERSION, "None"]
