# SPDX-License-Identifier: MIT
"""The direction and the level of a claimed line."""

from __future__ import annotations

import enum
from typing import Union

from ._text import quoted

_LOW_WORDS = ("0", "low", "off", "inactive", "false")
_HIGH_WORDS = ("1", "high", "on", "active", "true")
_INPUT_WORDS = ("0", "in", "input")
_OUTPUT_WORDS = ("1", "out", "output")
# The presentation types that format a number rather than text.
_NUMBER_FORMATS = frozenset("bcdoxXneEfFgG%")


def _bad_level(value: object) -> str:
    """The one message of a bad level, as the tool and the C++ library
    give it too."""
    return f"a level is 0, 1, low or high, not {quoted(str(value))}"


def _bad_direction(value: object) -> str:
    return ("a direction is 0, 1, in, out, input or output, not "
            f"{quoted(str(value))}")


class _Named(enum.IntEnum):
    """A number with a name: ``str()`` and ``format()`` give the name, a
    numeric format (``f"{value:d}"``) the number."""

    def __format__(self, spec: str) -> str:
        if spec and spec[-1] in _NUMBER_FORMATS:
            return format(int(self), spec)
        return format(str(self), spec)


class Direction(_Named):
    """The direction of a line: ``Direction.OUTPUT == 1``; ``str()`` gives
    "input" or "output"."""

    INPUT = 0
    OUTPUT = 1

    @classmethod
    def parse(cls, text: str) -> Direction:
        """The direction that a word names, in any letter case: 0/1,
        in/out or input/output; ``ValueError`` for anything else,
        ``TypeError`` for a value that is not text."""
        if not isinstance(text, str):
            raise TypeError(_bad_direction(text))
        word = text.lower()
        if word in _INPUT_WORDS:
            return cls.INPUT
        if word in _OUTPUT_WORDS:
            return cls.OUTPUT
        raise ValueError(_bad_direction(text))

    def __str__(self) -> str:
        return "output" if self is Direction.OUTPUT else "input"


class Level(_Named):
    """A raw line level: ``Level.HIGH == 1``; ``str()`` gives "low" or
    "high"."""

    LOW = 0
    HIGH = 1

    @classmethod
    def parse(cls, text: str) -> Level:
        """The level that a word names, in any letter case: 0/1, low/high
        (and off/on, inactive/active or false/true); ``ValueError`` for
        anything else, ``TypeError`` for a value that is not text."""
        if not isinstance(text, str):
            raise TypeError(_bad_level(text))
        word = text.lower()
        if word in _LOW_WORDS:
            return cls.LOW
        if word in _HIGH_WORDS:
            return cls.HIGH
        raise ValueError(_bad_level(text))

    def __str__(self) -> str:
        return "high" if self is Level.HIGH else "low"


LevelLike = Union[Level, int, str]
"""A Level, 0 or 1 (True and False too), or a word that Level.parse takes."""
DirectionLike = Union[Direction, int, str]
"""A Direction, 0 (input) or 1 (output), or a word that Direction.parse
takes."""


def as_level(value: LevelLike) -> Level:
    """The Level that value stands for (a bool too); ``ValueError`` for
    another number or word, ``TypeError`` for a value that is neither."""
    if isinstance(value, str):
        return Level.parse(value)
    if not isinstance(value, int):
        raise TypeError(_bad_level(value))
    if value not in (0, 1):
        raise ValueError(_bad_level(value))
    return Level(int(value))


def as_direction(value: DirectionLike) -> Direction:
    """The Direction that value stands for; ``ValueError`` for another
    number or word, ``TypeError`` for a value that is neither (a bool
    included)."""
    if isinstance(value, str):
        return Direction.parse(value)
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError(_bad_direction(value))
    if value not in (0, 1):
        raise ValueError(_bad_direction(value))
    return Direction(int(value))
