# SPDX-License-Identifier: MIT
"""What ``import qkgpio`` offers: every public name is the package's own and
``help(qkgpio)`` shows it."""

import pydoc

import pytest

import qkgpio


@pytest.mark.parametrize("name", [name for name in qkgpio.__all__
                                  if name != "__version__"])
def test_each_public_name_is_the_packages_and_help_shows_it(name):
    public = getattr(qkgpio, name)
    assert public.__module__ == "qkgpio"
    assert public.__doc__
    shown = pydoc.render_doc(qkgpio, renderer=pydoc.plaintext)
    assert f"class {name}(" in shown or f"\n    {name}(" in shown
