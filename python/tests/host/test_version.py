# SPDX-License-Identifier: MIT
"""The package's version is the project's one version."""

from pathlib import Path

import qkgpio

VERSION = Path(__file__).resolve().parents[3] / "VERSION"


def test_the_source_trees_version_is_the_projects():
    assert qkgpio.__version__ == VERSION.read_text().splitlines()[0]
