# SPDX-License-Identifier: MIT
"""The package and its build are written for Python 3.9: their grammar,
checked here on the newer Python of the host."""

import ast
from pathlib import Path

import pytest

PYTHON = Path(__file__).resolve().parents[2]


@pytest.mark.parametrize("source", sorted([*PYTHON.glob("qkgpio/*.py"),
                                           *PYTHON.glob("backend/*.py")]),
                         ids=lambda path: path.name)
def test_each_module_parses_as_python_3_9(source):
    ast.parse(source.read_text(), str(source), feature_version=(3, 9))
