# SPDX-License-Identifier: MIT
"""The lines of the claims listing and of the events file, as parsed: the
corpus of tests/common/formats/ case by case, which the module's and the
C++ library's tests read too, and what is the package's own beyond it."""

from typing import List, Optional

import pytest

import format_cases
import qkgpio
from format_cases import FormatCase
from qkgpio import ClaimEvent, ClaimInfo, EventKind, Pin
from qkgpio._claims import parse_event, parse_listing
from qkgpio._text import escape, from_bytes, readable

LISTING = format_cases.read("listing.cases")
EVENTS = format_cases.read("events.cases")
CLAIM_KEYS = frozenset((
    "handle", "pin", "bank_pin", "group", "num", "owner", "kind", "process",
    "tgid", "pid", "mask", "ended"))


def by_name(cases: List[FormatCase], name: str) -> FormatCase:
    """The case of that name."""
    return next(case for case in cases if case.name == name)


def corpus_claim(case: FormatCase) -> ClaimInfo:
    """The claim of a case's fields."""
    pin = Pin(case.number("group"), case.number("num"))
    return ClaimInfo(case.number("handle"), pin, case.text("bank_pin"),
                     from_bytes(case.raw_bytes("owner")),
                     case.number("kind"),
                     from_bytes(case.raw_bytes("process")),
                     case.number("tgid"), case.number("pid"),
                     case.number("mask"), case.flag("ended"))


def corpus_event(case: FormatCase) -> ClaimEvent:
    """The record of a case's fields."""
    kind = EventKind(case.text("event"))
    keys = {"seq", "event"}
    claim: Optional[ClaimInfo] = None
    held, count, time_ns = False, 0, None
    if kind is EventKind.LOST:
        keys.add("count")
        count = case.number("count")
    elif kind is not EventKind.SYNCED:
        keys |= CLAIM_KEYS | {"held", "time"}
        claim = corpus_claim(case)
        held = case.flag("held")
        time_ns = case.time_ns("time")
    case.require_keys(frozenset(keys))
    return ClaimEvent(case.number("seq"), kind, claim, held=held,
                      count=count, time_ns=time_ns)


def field_of_line(line: str, key: str) -> str:
    """The value that a line gives key."""
    return line.split(f" {key}=", 1)[1].split(" ", 1)[0]


@pytest.mark.parametrize("case", LISTING, ids=[c.name for c in LISTING])
def test_a_listing_line_parses_as_the_corpus_says(case):
    claims = parse_listing(case.line + "\n")
    # A last line without its line end counts.
    assert parse_listing(case.line) == claims
    if case.outcome == "refused":
        assert claims == []
        return
    assert case.outcome == "parsed", "a listing line is no event"
    case.require_keys(CLAIM_KEYS)
    claim = corpus_claim(case)
    assert claims == [claim]
    assert claim.pin.name == case.text("pin")
    if case.written:
        # The package's escaping is the module's.
        assert escape(claim.owner) == field_of_line(case.line, "owner")
        assert escape(claim.process) == field_of_line(case.line, "process")


def test_the_corpus_as_one_listing_gives_its_claims_in_order():
    text = "".join(case.line + "\n" for case in LISTING)
    assert parse_listing(text) == [
        corpus_claim(case) for case in LISTING if case.outcome == "parsed"]
    assert parse_listing("") == []


AUDIO = by_name(LISTING, "audio")
LED = by_name(LISTING, "negative_kind")


def test_the_listing_is_read_from_its_file_without_the_device(tmp_path):
    listing = tmp_path / "claims"
    listing.write_text(AUDIO.line + "\nnot a claim\n" + LED.line + "\n")
    assert qkgpio.claims(listing) == [corpus_claim(AUDIO), corpus_claim(LED)]
    with pytest.raises(FileNotFoundError):
        qkgpio.claims(tmp_path / "none")


def test_a_last_line_without_its_line_end_counts():
    assert parse_listing(AUDIO.line + "\n" + LED.line) == [
        corpus_claim(AUDIO), corpus_claim(LED)]
    assert parse_listing(AUDIO.line + "\n\n" + LED.line) == [
        corpus_claim(AUDIO), corpus_claim(LED)]


@pytest.mark.parametrize("case", EVENTS, ids=[c.name for c in EVENTS])
def test_an_events_line_parses_as_the_corpus_says(case):
    if case.outcome == "refused":
        with pytest.raises(ValueError) as refusal:
            parse_event(case.line)
        assert str(refusal.value) == (
            f"events line does not parse: {readable(case.line)}")
    elif case.outcome == "ignored":
        assert parse_event(case.line) is None
    else:
        event = parse_event(case.line)
        assert event == corpus_event(case)
        if event.claim is not None:
            assert event.claim.pin.name == case.text("pin")


def test_a_parse_error_escapes_only_bytes_that_do_not_print():
    with pytest.raises(ValueError) as refusal:
        parse_event("seq=6 ev\x01\\ \u00e9")
    assert str(refusal.value) == (
        "events line does not parse: seq=6 ev\\x01\\ \\xc3\\xa9")


def test_event_kinds_are_the_names_of_the_events_file():
    assert [kind.value for kind in EventKind] == [
        "present", "synced", "claimed", "cancelled", "released", "cleared",
        "forgotten", "lost"]
    assert EventKind.CLAIMED == "claimed" and "lost" == EventKind.LOST
    assert (str(EventKind.SYNCED), f"{EventKind.CLAIMED:>8}") == (
        "synced", " claimed")
    event = parse_event(by_name(EVENTS, "present").line)
    assert event.kind is EventKind.PRESENT and event.event == "present"
    assert ClaimEvent(5, "synced", None).kind is EventKind.SYNCED
