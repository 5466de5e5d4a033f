# SPDX-License-Identifier: MIT
"""The package's version: the project's one version, the first line of the
file VERSION at the top of the project's tree.

The build (backend/qkgpio_backend.py) reads it with ``read_version`` and
writes it into the built package as ``_built_version``; a source tree that
was not built reads it in place, the same way.
"""

from __future__ import annotations

import os
from typing import Optional

_TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                     os.pardir)


def read_version(tree: str) -> Optional[str]:
    """The first line of the file VERSION in the directory tree; None when
    there is no such file."""
    try:
        with open(os.path.join(tree, "VERSION"), encoding="ascii") as text:
            return text.readline().strip()
    except FileNotFoundError:
        return None


def version() -> str:
    """The version the build wrote into the package; in a source tree that
    was not built, that of the project's VERSION ("unknown" without it)."""
    try:
        from ._built_version import VERSION  # type: ignore[import]
    except ImportError:
        return read_version(os.path.normpath(_TREE)) or "unknown"
    return str(VERSION)
