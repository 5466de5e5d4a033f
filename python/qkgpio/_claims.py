# SPDX-License-Identifier: MIT
"""The claims listing and the event records, as the module writes them.

Both are lines of ``key=value`` fields separated by one blank. A listing
line starts with these fields, in this order::

    handle=0x1 pin=GPIO3_13 bank_pin=GPIO3_B5 owner=audio kind=0
    process=qkgpio tgid=71 pid=71 mask=0x0 ended=0

An event line starts ``seq=N event=NAME``; a claim's event then carries
the listing's fields without ``ended``, then ``held=`` and ``time=``.
Owner and process names write every byte outside 0x21..0x7E, and the
backslash, as ``\\xHH``; any other byte, a raw one above 0x7E too, stands
for itself. Fields that later versions may add at the end are skipped
(in the listing, one that repeats a key of the listing's too), and so
are events of names not known here. One blank may end a line. A line
that does not parse is skipped too, so that one bad line costs that line
only.

The numbers are those of the kernel's types: handle and mask 32 bits
unsigned, kind, tgid and pid an int, seq and count 64 bits unsigned, the
seconds of a time 63 bits; a line of a larger one does not parse.
"""

from __future__ import annotations

import dataclasses
import enum
import os
import re
from dataclasses import dataclass
from typing import Callable, Dict, List, NoReturn, Optional, Tuple, Union

from . import _board, _text
from ._board import CLAIMS_PATH
from ._pin import Pin, PinLike, as_pin

_LISTING_KEYS = ("handle", "pin", "bank_pin", "owner", "kind", "process",
                 "tgid", "pid", "mask", "ended")
_DECIMAL = re.compile(r"-?[0-9]+")
_COUNT = re.compile(r"[0-9]+")
_HEX = re.compile(r"0[xX][0-9a-fA-F]+")
_TIME = re.compile(r"([0-9]+)\.([0-9]{1,9})")
_U32_MAX = 2**32 - 1
_INT_MIN, _INT_MAX = -2**31, 2**31 - 1
_U64_MAX = 2**64 - 1
_S64_MAX = 2**63 - 1


class EventKind(str, enum.Enum):
    """What an event record tells; each member equals its name in the
    events file (``EventKind.CLAIMED == "claimed"``), and ``str()`` gives
    that name."""

    PRESENT = "present"
    """A claim that stood when the file was opened."""
    SYNCED = "synced"
    """The end of the present records; the changes follow."""
    CLAIMED = "claimed"
    """A claim made (a request that joins a standing claim makes none)."""
    CANCELLED = "cancelled"
    """A claim cancelled; with ``held``, an operation still holds it."""
    RELEASED = "released"
    """A cancelled claim's line given back once its last hold ended."""
    CLEARED = "cleared"
    """A claim dropped by the device's clear command."""
    FORGOTTEN = "forgotten"
    """A claim dropped from the registry with its line still requested."""
    LOST = "lost"
    """Changes gone before this reader read them."""

    def __str__(self) -> str:
        return str(self.value)

    def __format__(self, spec: str) -> str:
        return format(str(self.value), spec)


CLAIM_EVENTS = frozenset((EventKind.PRESENT, EventKind.CLAIMED,
                          EventKind.CANCELLED, EventKind.RELEASED,
                          EventKind.CLEARED, EventKind.FORGOTTEN))
"""The events that carry a claim."""


@dataclass(frozen=True)
class ClaimInfo:
    """One claim as the module lists it.

    handle: the claim's handle. pin: its ``Pin`` (the listing's ``pin=``
    is its line name); bank_pin: its mux name, ``"GPIO3_B5"``. owner: the owner name. kind: the caller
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
    the last change the "present" records include). kind: the
    ``EventKind`` (also given as text, which is turned into the member).
    claim: the ``ClaimInfo``, or None for "synced" and "lost"; its
    ``ended`` is as the listing shows the claim after the change: the
    record's ``held`` for "present" and "cancelled", else False. held: the
    claim was cancelled while an operation held it, and its "released" is
    still to come. count: for "lost", how many changes from ``seq`` on are
    gone (1 or more), else 0. time_ns: when the change happened (for
    "present", when its claim was made) in nanoseconds of the wall clock,
    from seconds and up to nine digits of their fraction; None for
    "synced" and "lost".
    """

    seq: int
    kind: EventKind
    claim: Optional[ClaimInfo]
    held: bool = False
    count: int = 0
    time_ns: Optional[int] = None

    def __post_init__(self) -> None:
        kind: Union[EventKind, str] = self.kind
        object.__setattr__(self, "kind", EventKind(kind))

    @property
    def event(self) -> EventKind:
        """The kind, by its earlier name."""
        return self.kind

    @property
    def frees_line(self) -> bool:
        """Whether the claim's line and pin-mux claim were free when the
        record was queued, so that the pin may be requested at once: a
        "cancelled" record without ``held``, "released" and "cleared"."""
        return (self.kind in (EventKind.RELEASED, EventKind.CLEARED)
                or (self.kind is EventKind.CANCELLED and not self.held))


def claims(path: Union[str, "os.PathLike[str]", None] = None, *,
           owner: Optional[str] = None, pin: Optional[PinLike] = None
           ) -> List[ClaimInfo]:
    """The module's claims listing, newest first: anyone may read it, no
    device is opened.

    The listing is taken as it stood at one moment. A line that does not
    parse is skipped. owner keeps the claims of that owner (letter case
    ignored, as the module compares owners), pin those of that pin (any
    form ``Pin.parse`` takes, a ``Pin`` or a line number). Without path it
    reads the module's listing (or the fake module's that
    ``qkgpio.testing`` points it at), with one that file. Raises
    ``OSError`` when the file cannot be read (the module is not loaded:
    ``FileNotFoundError``), ``TypeError`` or ``ValueError`` for a bad owner
    or pin.
    """
    keep = matching(owner, pin)
    text = (_board.current().listing() if path is None
            else _board.read_whole(os.fspath(path)))
    return [claim for claim in parse_listing(text) if keep(claim)]


def matching(owner: Optional[str] = None, pin: Optional[PinLike] = None
             ) -> Callable[[ClaimInfo], bool]:
    """Whether a claim is one of owner (letter case ignored) and of pin;
    None matches any. Checks owner and pin now."""
    wanted_pin = None if pin is None else as_pin(pin)
    if owner is not None and not isinstance(owner, str):
        raise TypeError(f"an owner name is text, not {owner!r}")
    wanted_owner = None if owner is None else _text.to_bytes(owner).lower()

    def keep(claim: ClaimInfo) -> bool:
        return ((wanted_pin is None or claim.pin == wanted_pin)
                and (wanted_owner is None
                     or _text.to_bytes(claim.owner).lower() == wanted_owner))

    return keep


def parse_listing(text: str) -> List[ClaimInfo]:
    """The claims of a listing's text, newest first; lines that do not
    parse are skipped. A last line without its line end counts."""
    lines = text.split("\n")
    if not lines[-1]:
        lines.pop()
    parsed = (_listing_claim(line) for line in lines)
    return [claim for claim in parsed if claim is not None]


def _listing_claim(line: str) -> Optional[ClaimInfo]:
    """The claim of a listing line: the listing's fields, in their order,
    then any key=value fields, whose keys are not looked at."""
    items = _items(line)
    head = (items or [])[:len(_LISTING_KEYS)]
    if items is None or tuple(key for key, _ in head) != _LISTING_KEYS:
        return None
    return _claim(dict(head), "ended")


def parse_event(line: str) -> Optional[ClaimEvent]:
    """The record of one events line (without its line end); None for an
    event of a name not known here.

    Raises ``ValueError`` for a line that does not parse.
    """
    fields = _fields(line)
    if fields is None or list(fields)[:2] != ["seq", "event"]:
        _malformed(line)
    seq = _number(fields["seq"], _COUNT, maximum=_U64_MAX)
    if seq is None:
        _malformed(line)
    try:
        kind = EventKind(fields["event"])
    except ValueError:
        return None
    if kind is EventKind.SYNCED:
        return ClaimEvent(seq, kind, None)
    if kind is EventKind.LOST:
        count = _number(fields.get("count"), _COUNT, minimum=1,
                        maximum=_U64_MAX)
        if count is None:
            _malformed(line)
        return ClaimEvent(seq, kind, None, count=count)
    claim = _claim(fields, "held")
    time_ns = _time_ns(fields.get("time"))
    if claim is None or time_ns is None:
        _malformed(line)
    held = claim.ended
    if kind not in (EventKind.PRESENT, EventKind.CANCELLED):
        # A claim just made, or one gone from the listing: no listing
        # shows it ended.
        claim = dataclasses.replace(claim, ended=False)
    return ClaimEvent(seq, kind, claim, held=held, time_ns=time_ns)


def _malformed(line: str) -> NoReturn:
    raise ValueError(f"events line does not parse: {_text.readable(line)}")


def _items(line: str) -> Optional[List[Tuple[str, str]]]:
    """A line's key=value fields, in order, separated by one blank (one
    blank may end the line); None when an item has no key or no '='."""
    items = line.split(" ")
    if len(items) > 1 and not items[-1]:
        items.pop()
    fields = []
    for item in items:
        key, equals, value = item.partition("=")
        if not key or not equals:
            return None
        fields.append((key, value))
    return fields


def _fields(line: str) -> Optional[Dict[str, str]]:
    """A line's fields by key, in order; None also when a key comes
    twice."""
    items = _items(line)
    fields = dict(items or ())
    if items is None or len(fields) != len(items):
        return None
    return fields


def _number(text: Optional[str], form: re.Pattern[str], base: int = 10,
            minimum: int = _INT_MIN, maximum: int = _INT_MAX
            ) -> Optional[int]:
    if text is None or not form.fullmatch(text):
        return None
    value = int(text, base)
    return value if minimum <= value <= maximum else None


def _flag(text: Optional[str]) -> Optional[bool]:
    return {"0": False, "1": True}.get(text or "")


def _claim(fields: Dict[str, str], state_key: str) -> Optional[ClaimInfo]:
    """The claim of a listing line's or an event's fields, its ``ended``
    from state_key ("ended" or "held"); None when one does not parse."""
    handle = _number(fields.get("handle"), _HEX, 16, 0, _U32_MAX)
    pin = _pin(fields.get("pin"))
    owner = _name(fields.get("owner"))
    kind = _number(fields.get("kind"), _DECIMAL)
    process = _name(fields.get("process"))
    tgid = _number(fields.get("tgid"), _DECIMAL)
    pid = _number(fields.get("pid"), _DECIMAL)
    mask = _number(fields.get("mask"), _HEX, 16, 0, _U32_MAX)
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
    if not match or int(match[1]) > _S64_MAX:
        return None
    return (int(match[1]) * 1_000_000_000
            + int(match[2].ljust(9, "0")))
