# SPDX-License-Identifier: MIT
"""The \\xHH escaping of caller text: the listing's form, and the readable
form of messages."""

from __future__ import annotations

import re

_ESCAPE = re.compile(rb"\\x([0-9a-fA-F]{2})")


def _escaped(name: str, lowest: int) -> str:
    return "".join(
        chr(byte) if lowest <= byte <= 0x7E and byte != 0x5C
        else f"\\x{byte:02x}"
        for byte in to_bytes(name))


def escape(name: str) -> str:
    """The listing's form of a name: every byte outside 0x21..0x7E, and
    the backslash, as ``\\xHH``; safe to show on a terminal."""
    return _escaped(name, 0x21)


def readable(text: str) -> str:
    """Text as messages show it: printable ASCII and the blank as they
    are; every other byte, and the backslash, as ``\\xHH``."""
    return _escaped(text, 0x20)


def quoted(name: str) -> str:
    """A name in single quotes, readable, as messages show it."""
    return "'" + readable(name) + "'"


def unescape(text: str) -> str | None:
    """The name that an escaped listing value stands for, or None when a
    backslash does not start an escape, or the text is not ASCII."""
    if not text.isascii():
        return None
    raw = text.encode("ascii")
    if b"\\" in _ESCAPE.sub(b"", raw):
        return None
    return from_bytes(_ESCAPE.sub(lambda m: bytes((int(m[1], 16),)), raw))


def to_bytes(name: str) -> bytes:
    """The bytes of a name: UTF-8, with the bytes that ``from_bytes`` could
    not decode given back as they were."""
    return name.encode("utf-8", "surrogateescape")


def from_bytes(raw: bytes) -> str:
    """A name of the kernel's, which is any bytes: UTF-8, and a byte that
    is not UTF-8 kept as a lone surrogate (``os.fsdecode`` does the same)."""
    return raw.decode("utf-8", "surrogateescape")
