"""The claims listing and the event records, as the module writes them.

Both are lines of ``key=value`` fields separated by one blank. A listing
line holds these fields, in this order::

    handle=0x1 pin=GPIO3_13 bank_pin=GPIO3_B5 owner=audio kind=0
    process=qkgpio tgid=71 pid=71 mask=0x0 ended=0

An event line starts ``seq=N event=NAME``; a claim's event then carries
the listing's fields without ``ended``, then ``held=`` and ``time=``.
Owner and process names write every byte outside 0x21..0x7E, and the
backslash, as ``\\xHH``. Keys that later versions may add are skipped,
and so are events of names not known here.
"""

from __future__ import annotations

import re
from dataclasses import dataclass
from typing import Dict, List, NoReturn, Optional

from . import _text
from ._pin import Pin

_DECIMAL = re.compile(r"-?[0-9]+")
_COUNT = re.compile(r"[0-9]+")
_HEX = re.compile(r"0[xX][0-9a-fA-F]+")
_TIME = re.compile(r"([0-9]+)\.([0-9]{9})")

CLAIM_EVENTS = frozenset(
    ("present", "claimed", "cancelled", "released", "cleared", "forgotten"))
"""The events that carry a claim."""


@dataclass(frozen=True)
class ClaimInfo:
    """One claim as the module lists it.

    handle: the claim's handle. pin: its ``Pin``; bank_pin: the pin's
    pin-mux name, ``"GPIO3_B5"``. owner: the owner name. kind: the caller
    kind (0 made through the device, 1 by a one-shot setter, other values
    by other kernel callers). process, tgid, pid: the name and ids of the
    task that made the claim. mask: the pin-mux control mask. ended:
    cancelled while an operation still holds it, so no longer usable, its
    line given back when that operation ends.

    owner and process are the names as the kernel holds them; bytes that
    are not UTF-8 come as lone surrogates, as ``os.fsdecode`` gives them.
    """

    handle: int
    pin: Pin
    bank_pin: str
    owner: str
    kind: int
    process: str
    tgid: int
    pid: int
    mask: int
    ended: bool


@dataclass(frozen=True)
class ClaimEvent:
    """One record of the module's events file.

    seq: the module-wide number of the change, counted without gaps (a
    "present" record has its claim's "claimed" number, "synced" that of
    the last change the "present" records include). event: "present",
    "synced", "claimed", "cancelled", "released", "cleared", "forgotten"
    or "lost". claim: the ``ClaimInfo``, or None for "synced" and "lost";
    its ``ended`` is the record's ``held``. held: the claim was cancelled
    while an operation held it, and its "released" is still to come.
    count: for "lost", how many changes from ``seq`` on are gone, else
    0. time_ns: when the change happened (for "present", when its claim was
    made) in nanoseconds of the wall clock; None for "synced" and "lost".
    """

    seq: int
    event: str
    claim: Optional[ClaimInfo]
    held: bool = False
    count: int = 0
    time_ns: Optional[int] = None


def parse_listing(text: str) -> List[ClaimInfo]:
    """The claims of a listing, newest first.

    Raises ``ValueError`` naming the first line that does not parse.
    """
    claims = []
    lines = text.split("\n")
    if lines[-1]:
        raise ValueError(f"claims listing: line {len(lines)} has no line end")
    for number, line in enumerate(lines[:-1], 1):
        fields = _fields(line)
        claim = None if fields is None else _claim(fields, "ended")
        if claim is None:
            raise ValueError(f"claims listing: line {number} does not "
                             f"parse: {_text.escape(line)}")
        claims.append(claim)
    return claims


def parse_event(line: str) -> Optional[ClaimEvent]:
    """The record of one events line (without its line end); None for an
    event of a name not known here.

    Raises ``ValueError`` for a line that does not parse.
    """
    fields = _fields(line)
    if fields is None or list(fields)[:2] != ["seq", "event"]:
        return _malformed(line)
    seq = _number(fields["seq"], _COUNT)
    name = fields["event"]
    if seq is None:
        return _malformed(line)
    if name == "synced":
        return ClaimEvent(seq, name, None)
    if name == "lost":
        count = _number(fields.get("count"), _COUNT)
        if count is None:
            return _malformed(line)
        return ClaimEvent(seq, name, None, count=count)
    if name not in CLAIM_EVENTS:
        return None
    claim = _claim(fields, "held")
    time_ns = _time_ns(fields.get("time"))
    if claim is None or time_ns is None:
        return _malformed(line)
    return ClaimEvent(seq, name, claim, held=claim.ended, time_ns=time_ns)


def _malformed(line: str) -> NoReturn:
    raise ValueError(f"events line does not parse: {_text.escape(line)}")


def _fields(line: str) -> Optional[Dict[str, str]]:
    fields: Dict[str, str] = {}
    for item in line.split(" "):
        key, equals, value = item.partition("=")
        if not key or not equals or key in fields:
            return None
        fields[key] = value
    return fields


def _number(text: Optional[str], form: re.Pattern[str],
            base: int = 10) -> Optional[int]:
    if text is None or not form.fullmatch(text):
        return None
    return int(text, base)


def _flag(text: Optional[str]) -> Optional[bool]:
    return {"0": False, "1": True}.get(text or "")


def _claim(fields: Dict[str, str], state_key: str) -> Optional[ClaimInfo]:
    """The claim of a listing line's or an event's fields, its ``ended``
    from state_key ("ended" or "held"); None when one does not parse."""
    handle = _number(fields.get("handle"), _HEX, 16)
    pin = _pin(fields.get("pin"))
    owner = _name(fields.get("owner"))
    kind = _number(fields.get("kind"), _DECIMAL)
    process = _name(fields.get("process"))
    tgid = _number(fields.get("tgid"), _DECIMAL)
    pid = _number(fields.get("pid"), _DECIMAL)
    mask = _number(fields.get("mask"), _HEX, 16)
    ended = _flag(fields.get(state_key))
    if (handle is None or pin is None or owner is None or kind is None
            or process is None or tgid is None or pid is None
            or mask is None or ended is None
            or fields.get("bank_pin") != pin.bank_name):
        return None
    return ClaimInfo(handle, pin, pin.bank_name, owner, kind, process, tgid,
                     pid, mask, ended)


def _name(text: Optional[str]) -> Optional[str]:
    return None if text is None else _text.unescape(text)


def _pin(text: Optional[str]) -> Optional[Pin]:
    try:
        pin = Pin.parse(text or "")
    except ValueError:
        return None
    return pin if pin.name == text else None


def _time_ns(text: Optional[str]) -> Optional[int]:
    match = _TIME.fullmatch(text or "")
    if not match:
        return None
    return int(match[1]) * 1_000_000_000 + int(match[2])
