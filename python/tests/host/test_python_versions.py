# SPDX-License-Identifier: MIT
"""The package is written for Python 3.9: its grammar, checked here on the
newer Python of the host."""

import ast
from pathlib import Path

import pytest

PACKAGE = Path(__file__).resolve().parents[2] / "qkgpio"


@pytest.mark.parametrize("source", sorted(PACKAGE.glob("*.py")),
                         ids=lambda path: path.name)
def test_each_module_parses_as_python_3_9(source):
    ast.parse(source.read_text(), str(source), feature_version=(3, 9))
