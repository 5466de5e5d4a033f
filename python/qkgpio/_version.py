"""The package's version: the project's one version, its file VERSION."""

from __future__ import annotations

import os


def version() -> str:
    """The version the build wrote into the package; in a source tree that
    was not built, the first line of the project's file VERSION."""
    try:
        from ._built_version import VERSION  # type: ignore[import]
    except ImportError:
        package = os.path.dirname(os.path.abspath(__file__))
        source = os.path.join(package, os.pardir, os.pardir, "VERSION")
        try:
            with open(source, encoding="ascii") as text:
                return text.readline().rstrip("\n")
        except OSError:
            return "unknown"
    return str(VERSION)
