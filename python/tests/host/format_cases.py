# SPDX-License-Identifier: MIT
"""The corpus of the claims listing's and the events file's lines, in
tests/common/formats/ of the repository (QKGPIO_FORMATS_DIR names another
place): each line with what it parses to. The module's and the C++
library's tests read the same files; tests/common/README.md gives their
format."""

from __future__ import annotations

import os
import re
from dataclasses import dataclass, field
from pathlib import Path
from typing import Dict, List, Optional

FORMATS = Path(os.environ.get(
    "QKGPIO_FORMATS_DIR",
    Path(__file__).resolve().parents[3] / "tests" / "common" / "formats"))

_NAME = re.compile(r"[a-z0-9_]+")
_QUOTED = re.compile(rb'"((?:[^"\\]|\\\\|\\"|\\x[0-9a-fA-F]{2})*)"')
_ESCAPE = re.compile(rb'\\(\\|"|x[0-9a-fA-F]{2})')
_TIME = re.compile(r"([0-9]+)\.([0-9]{9})")


@dataclass
class FormatCase:
    """One case: its line, byte for byte without its line end (as the
    package reads a file: ASCII, other bytes as lone surrogates), and the
    record's fields as the corpus writes them. outcome is "parsed",
    "refused" (the line does not parse) or "ignored" (an event that
    readers do not know); written: the module writes this line for these
    fields."""

    name: str
    where: str
    line: str = ""
    outcome: str = "parsed"
    written: bool = False
    fields: Dict[str, str] = field(default_factory=dict)

    def text(self, key: str) -> str:
        """A field as written."""
        if key not in self.fields:
            raise KeyError(f"{self.where}: case {self.name} has no {key}")
        return self.fields[key]

    def number(self, key: str) -> int:
        """A number: decimal, or hexadecimal after 0x."""
        value = self.text(key)
        if not re.fullmatch(r"-?[0-9]+|0x[0-9A-Fa-f]+", value):
            raise ValueError(f"{self.where}: {key} is not a number")
        return int(value, 0)

    def flag(self, key: str) -> bool:
        """0 or 1."""
        value = self.text(key)
        if value not in ("0", "1"):
            raise ValueError(f"{self.where}: {key} is not 0 or 1")
        return value == "1"

    def raw_bytes(self, key: str) -> bytes:
        """A quoted byte string: \\xHH a byte, \\\\ and \\" themselves."""
        raw = _unquote(self.text(key))
        if raw is None:
            raise ValueError(f"{self.where}: {key} is not a quoted byte "
                             "string")
        return raw

    def time_ns(self, key: str) -> int:
        """SECONDS.NANOSECONDS, nine digits of them, in nanoseconds."""
        match = _TIME.fullmatch(self.text(key))
        if not match:
            raise ValueError(f"{self.where}: {key} is not "
                             "SECONDS.NANOSECONDS")
        return int(match[1]) * 1_000_000_000 + int(match[2])

    def require_keys(self, keys: frozenset[str]) -> None:
        """Raises unless the case's keys are exactly keys."""
        if set(self.fields) != keys:
            raise ValueError(f"{self.where}: case {self.name} has keys "
                             f"{sorted(self.fields)}, not {sorted(keys)}")


def _unquote(text: str) -> Optional[bytes]:
    """The bytes of a quoted byte string, or None when text is not one."""
    match = _QUOTED.fullmatch(text.encode("utf-8"))
    if not match:
        return None
    return _ESCAPE.sub(
        lambda m: (bytes((int(m[1][1:], 16),)) if m[1].startswith(b"x")
                   else m[1]),
        match[1])


def read(file: str) -> List[FormatCase]:
    """The cases of one corpus file, "listing.cases" or "events.cases";
    ValueError for a file that does not follow the format."""
    cases: List[FormatCase] = []
    given: set[str] = set()

    def check(ok: bool, where: str, what: str) -> None:
        if not ok:
            raise ValueError(f"{where}: {what}")

    def check_last() -> None:
        if not cases:
            return
        last = cases[-1]
        check("line" in given, last.where, "a case without a line")
        check(bool(last.fields) if last.outcome == "parsed"
              else not last.fields and not last.written, last.where,
              "a case has fields, or refused: or ignored: alone")

    with open(FORMATS / file, encoding="ascii", newline="\n") as corpus:
        for number, text in enumerate(corpus.read().split("\n"), 1):
            where = f"{file}:{number}"
            if not text or text.startswith("#"):
                continue
            key, colon, value = text.partition(":")
            check(bool(key) and bool(colon)
                  and (not value or value.startswith(" ")), where,
                  "not KEY: VALUE")
            value = value[1:]
            if key == "case":
                check_last()
                check(bool(_NAME.fullmatch(value))
                      and value not in {c.name for c in cases}, where,
                      "a case's name is unique, of lower-case letters, "
                      "digits and '_'")
                cases.append(FormatCase(value, where))
                given = set()
                continue
            check(bool(cases), where, f"{key} before the first case")
            case = cases[-1]
            if key in ("line", "quoted_line", "writer", "refused",
                       "ignored"):
                # line and quoted_line give the one line.
                slot = ("outcome" if key in ("refused", "ignored")
                        else "writer" if key == "writer" else "line")
                check(slot not in given, where, f"{slot} twice")
                given.add(slot)
            if key == "line":
                check(all(0x20 <= ord(c) <= 0x7E for c in value), where,
                      "a line is printable ASCII")
                case.line = value
            elif key == "quoted_line":
                raw = _unquote(value)
                check(raw is not None, where,
                      "a quoted line is a quoted byte string")
                case.line = (raw or b"").decode("ascii", "surrogateescape")
            elif key == "writer":
                check(value == "module", where, "the writer is the module")
                case.written = True
            elif key in ("refused", "ignored"):
                case.outcome = key
            else:
                check(key not in case.fields, where, f"{key} twice")
                case.fields[key] = value
    check_last()
    check(bool(cases), file, "no case")
    return cases
