# SPDX-License-Identifier: MIT
"""The \\xHH escaping of caller text: the listing's form of names, and
the readable form of the lines that messages quote."""

from __future__ import annotations

import re

_ESCAPE = re.compile(rb"\\x([0-9a-fA-F]{2})")


def escape(name: str) -> str:
    """The listing's form of a name: every byte outside 0x21..0x7E, and
    the backslash, as ``\\xHH``; safe to show on a terminal."""
    return "".join(
        chr(byte) if 0x21 <= byte <= 0x7E and byte != 0x5C
        else f"\\x{byte:02x}"
        for byte in to_bytes(name))


def readable(text: str) -> str:
    """Text as it was read, for a message: every byte outside 0x20..0x7E
    as ``\\xHH``, so that no control byte reaches a terminal; blanks,
    backslashes and the listing's own escapes stay as they are."""
    return "".join(
        chr(byte) if 0x20 <= byte <= 0x7E else f"\\x{byte:02x}"
        for byte in to_bytes(text))


def quoted(name: str) -> str:
    """A name escaped as the listing escapes it, in single quotes, as
    messages show it."""
    return "'" + escape(name) + "'"


def shown(value: object) -> str:
    """A caller's value as an error message shows it: text quoted as
    ``quoted()`` quotes it (``''`` for an empty one), anything else as its
    ``repr()``."""
    return quoted(value) if isinstance(value, str) else repr(value)


def unescape(text: str) -> str | None:
    """The name that an escaped listing value stands for, or None when a
    backslash does not start an escape. Any other byte stands for itself,
    a raw one above 0x7E too: text as read holds it as a lone surrogate
    (decoded with "surrogateescape"), other text as a character, which
    stands for its UTF-8 bytes. None too for a surrogate of no byte."""
    try:
        raw = to_bytes(text)
    except UnicodeEncodeError:
        return None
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
