# SPDX-License-Identifier: MIT
"""The host tests import the package from this source tree, and the cases
that the board runs too from tests/shared."""

import sys
from pathlib import Path

TESTS = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(TESTS.parent))
sys.path.insert(0, str(TESTS / "shared"))
