# SPDX-License-Identifier: MIT
"""Pins: a group and a line within it, and the forms they are written in."""

from __future__ import annotations

import re
from dataclasses import dataclass
from typing import Union

from . import _abi
from ._text import quoted

_BANK_COUNT = _abi.LINES_PER_GROUP // _abi.LINES_PER_BANK
_COLON_FORM = re.compile(r"([0-9]+):([0-9]+)")
# ASCII: without it, IGNORECASE lets letters such as U+0131 stand for "I".
_LINE_FORM = re.compile(r"GPIO([0-9]+)_([0-9]+)", re.IGNORECASE | re.ASCII)
_BANK_FORM = re.compile(r"GPIO([0-9]+)_([A-Z])([0-9]+)",
                        re.IGNORECASE | re.ASCII)
_GLOBAL_FORM = re.compile(r"[0-9]+")


@dataclass(frozen=True)
class Pin:
    """A GPIO pin: its group (0 to 4) and its line in the group (0 to 31).

    ``Pin(3, 13)`` is the pin the module's log calls GPIO3_13 and the
    pin-mux module GPIO3_B5, global line 109: its line name
    (``line_name``, also ``name``) and its mux name (``mux_name``, also
    ``bank_name`` and ``str()``). Pins compare equal by group and line,
    and may be dictionary keys. A group or line out of range raises
    ``ValueError``, one that is not an integer (``bool`` included)
    ``TypeError``.
    """

    group: int
    num: int

    def __post_init__(self) -> None:
        for value in (self.group, self.num):
            if not isinstance(value, int) or isinstance(value, bool):
                raise TypeError(
                    f"a pin's group and line are integers, not {value!r}")
        if not (0 <= self.group < _abi.GROUP_COUNT
                and 0 <= self.num < _abi.LINES_PER_GROUP):
            raise ValueError(f"not a pin: GPIO{self.group}_{self.num} "
                             f"(groups 0-{_abi.GROUP_COUNT - 1}, lines "
                             f"0-{_abi.LINES_PER_GROUP - 1})")

    @classmethod
    def parse(cls, text: str) -> Pin:
        """The pin that text names, in any letter case.

        Accepted: ``"3:13"`` (group:line), ``"GPIO3_13"``, the pin-mux
        form ``"GPIO3_B5"`` (bank letter A to D, place 0 to 7) and the
        global line ``"109"`` (0 to 159). Raises ``ValueError`` naming the
        text for anything else.
        """
        if not isinstance(text, str):
            raise TypeError(f"a pin is written as text, not {text!r}")
        pin = _parse(text)
        if pin is None:
            raise ValueError("not a pin (GROUP:NUM, GPIOg_n, GPIOg_Bn or "
                             f"0-{_abi.LINE_COUNT - 1}): {quoted(text)}")
        return pin

    @classmethod
    def from_line(cls, line: int) -> Pin:
        """The pin of a global line number (0 to 159), as libgpiod and the
        kernel's GPIO library number lines: ``Pin.from_line(109)`` is
        ``Pin(3, 13)``. ``TypeError`` for a value that is not an integer
        (``bool`` included), ``ValueError`` for one out of range."""
        if not isinstance(line, int) or isinstance(line, bool):
            raise TypeError(f"a line number is an integer, not {line!r}")
        if not 0 <= line < _abi.LINE_COUNT:
            raise ValueError(f"not a line: {line} (0-{_abi.LINE_COUNT - 1})")
        return cls(line // _abi.LINES_PER_GROUP, line % _abi.LINES_PER_GROUP)

    def __str__(self) -> str:
        return self.bank_name

    @property
    def line(self) -> int:
        """The global line number (0 to 159) of the kernel's GPIO library."""
        return self.group * _abi.LINES_PER_GROUP + self.num

    @property
    def line_name(self) -> str:
        """The line name, group and line: ``"GPIO3_13"``, the form of the
        module's log and of the listing's ``pin=``."""
        return f"GPIO{self.group}_{self.num}"

    @property
    def mux_name(self) -> str:
        """The mux name, bank letter and place: ``"GPIO3_B5"``, the form
        of the pin-mux module and of the listing's ``bank_pin=``."""
        bank = chr(ord("A") + self.num // _abi.LINES_PER_BANK)
        return f"GPIO{self.group}_{bank}{self.num % _abi.LINES_PER_BANK}"

    @property
    def name(self) -> str:
        """The line name, ``line_name``: ``"GPIO3_13"``."""
        return self.line_name

    @property
    def bank_name(self) -> str:
        """The mux name, ``mux_name``: ``"GPIO3_B5"``."""
        return self.mux_name


PinLike = Union[Pin, str, int]
"""A Pin, any text that ``Pin.parse`` takes, or a global line number."""


def as_pin(value: PinLike) -> Pin:
    """The Pin that value names: a Pin, text (``Pin.parse``) or a global
    line number (``Pin.from_line``)."""
    if isinstance(value, Pin):
        return value
    if isinstance(value, str):
        return Pin.parse(value)
    if isinstance(value, int) and not isinstance(value, bool):
        return Pin.from_line(value)
    raise TypeError("a pin is a Pin, text or a line number (0-"
                    f"{_abi.LINE_COUNT - 1}), not {value!r}")


def _pin_or_none(group: int, num: int) -> Pin | None:
    if group < _abi.GROUP_COUNT and num < _abi.LINES_PER_GROUP:
        return Pin(group, num)
    return None


def _parse(text: str) -> Pin | None:
    match = _COLON_FORM.fullmatch(text) or _LINE_FORM.fullmatch(text)
    if match:
        return _pin_or_none(int(match[1]), int(match[2]))
    match = _BANK_FORM.fullmatch(text)
    if match:
        bank = ord(match[2].upper()) - ord("A")
        place = int(match[3])
        if bank >= _BANK_COUNT or place >= _abi.LINES_PER_BANK:
            return None
        return _pin_or_none(int(match[1]),
                            bank * _abi.LINES_PER_BANK + place)
    if _GLOBAL_FORM.fullmatch(text) and int(text) < _abi.LINE_COUNT:
        return Pin.from_line(int(text))
    return None
