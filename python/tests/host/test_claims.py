# SPDX-License-Identifier: MIT
"""The lines of the claims listing and of the events file, as parsed."""

import pytest

import qkgpio
from qkgpio import ClaimEvent, ClaimInfo, EventKind, Pin
from qkgpio._claims import parse_event, parse_listing

AUDIO = ("handle=0x1 pin=GPIO3_13 bank_pin=GPIO3_B5 owner=audio kind=0 "
         "process=qkgpio tgid=71 pid=71 mask=0x0")


def info(handle=0x1, pin=Pin(3, 13), owner="audio", kind=0,
         process="qkgpio", tgid=71, pid=71, mask=0, ended=False):
    return ClaimInfo(handle, pin, pin.bank_name, owner, kind, process, tgid,
                     pid, mask, ended)


LISTING_LINES = [
    (AUDIO + " ended=0", info()),
    (AUDIO + " ended=1", info(ended=True)),
    ("handle=0x1F pin=GPIO2_7 bank_pin=GPIO2_A7 owner=led kind=-3 "
     "process=kworker/0:1 tgid=2 pid=9 mask=0xDEADBEEF ended=0",
     info(0x1F, Pin(2, 7), "led", -3, "kworker/0:1", 2, 9, 0xDEADBEEF)),
    # Blanks, backslashes, control and non-ASCII bytes come escaped; an
    # owner may be empty, and '=' stands as it is.
    ("handle=0x2 pin=GPIO3_13 bank_pin=GPIO3_B5 owner=my\\x20amp kind=0 "
     "process=a\\x5cb\\x0a tgid=1 pid=1 mask=0x0 ended=0",
     info(0x2, owner="my amp", process="a\\b\n", tgid=1, pid=1)),
    ("handle=0x3 pin=GPIO3_13 bank_pin=GPIO3_B5 owner= kind=0 "
     "process=x=y tgid=1 pid=1 mask=0x0 ended=0",
     info(0x3, owner="", process="x=y", tgid=1, pid=1)),
    ("handle=0x4 pin=GPIO3_13 bank_pin=GPIO3_B5 owner=caf\\xc3\\xa9\\xff "
     "kind=0 process=p tgid=1 pid=1 mask=0x0 ended=0",
     info(0x4, owner="caf\u00e9\udcff", process="p", tgid=1, pid=1)),
    # Keys that a later version adds at the end are skipped.
    (AUDIO + " ended=0 since=12", info()),
    (AUDIO + " ended=0 since=12 cpu=0", info()),
]

BAD_LISTING_LINES = [
    "",
    AUDIO,  # no ended
    AUDIO + " ended=2",
    AUDIO + "  ended=0",
    AUDIO + " ended=0 ",
    AUDIO.replace("handle=0x1", "handle=1") + " ended=0",
    AUDIO.replace("mask=0x0", "mask=0") + " ended=0",
    AUDIO.replace("bank_pin=GPIO3_B5", "bank_pin=GPIO3_B6") + " ended=0",
    AUDIO.replace("pin=GPIO3_13", "pin=3:13") + " ended=0",
    AUDIO.replace("tgid=71", "tgid=7x") + " ended=0",
    AUDIO.replace("owner=audio", "owner=a\\x2") + " ended=0",
    AUDIO.replace("owner=audio", "owner=a\\y20") + " ended=0",
    AUDIO.replace("owner=audio", "owner=\u00e9") + " ended=0",
    AUDIO + " ended=0 owner=radio",
    # The listing's fields come first, in their order.
    AUDIO.replace("handle=0x1 pin=GPIO3_13", "pin=GPIO3_13 handle=0x1")
    + " ended=0",
    "since=12 " + AUDIO + " ended=0",
]


@pytest.mark.parametrize("line, claim", LISTING_LINES)
def test_a_listing_line_gives_its_claim(line, claim):
    assert parse_listing(line + "\n") == [claim]


LED = ("handle=0x2 pin=GPIO2_7 bank_pin=GPIO2_A7 owner=led kind=0 "
       "process=qkgpio tgid=71 pid=71 mask=0x0 ended=0")


@pytest.mark.parametrize("line", BAD_LISTING_LINES)
def test_a_listing_line_that_does_not_parse_is_skipped_and_the_rest_kept(
        line):
    text = AUDIO + " ended=0\n" + line + "\n" + LED + "\n"
    assert parse_listing(text) == [info(), info(0x2, Pin(2, 7), "led")]


def test_the_listing_is_read_from_its_file_without_the_device(tmp_path):
    listing = tmp_path / "claims"
    listing.write_text(AUDIO + " ended=0\nnot a claim\n" + LED + "\n")
    assert qkgpio.claims(listing) == [info(), info(0x2, Pin(2, 7), "led")]
    with pytest.raises(FileNotFoundError):
        qkgpio.claims(tmp_path / "none")


def test_a_listing_is_its_lines_in_order_and_empty_when_nothing_stands():
    text = "".join(line + "\n" for line, _ in LISTING_LINES[:3])
    assert parse_listing(text) == [claim for _, claim in LISTING_LINES[:3]]
    assert parse_listing("") == []
    # A last line without its line end is not whole.
    assert parse_listing(AUDIO + " ended=0\n" + LED) == [info()]


TIME = "time=1700000000.123456789"
ESCAPED_OWNER = AUDIO.replace("owner=audio", "owner=my\\x20amp")
TIME_NS = 1700000000123456789

EVENT_LINES = [
    (f"seq=3 event=present {AUDIO} held=0 {TIME}",
     ClaimEvent(3, "present", info(), time_ns=TIME_NS)),
    (f"seq=4 event=present {AUDIO} held=1 {TIME}",
     ClaimEvent(4, "present", info(ended=True), held=True, time_ns=TIME_NS)),
    ("seq=5 event=synced", ClaimEvent(5, "synced", None)),
    (f"seq=6 event=claimed {AUDIO} held=0 time=1.000000001",
     ClaimEvent(6, "claimed", info(), time_ns=1_000_000_001)),
    (f"seq=7 event=cancelled {AUDIO} held=1 {TIME}",
     ClaimEvent(7, "cancelled", info(ended=True), held=True,
                time_ns=TIME_NS)),
    (f"seq=8 event=released {AUDIO} held=0 {TIME}",
     ClaimEvent(8, "released", info(), time_ns=TIME_NS)),
    (f"seq=9 event=cleared {AUDIO} held=0 {TIME}",
     ClaimEvent(9, "cleared", info(), time_ns=TIME_NS)),
    (f"seq=10 event=forgotten {AUDIO} held=0 {TIME}",
     ClaimEvent(10, "forgotten", info(), time_ns=TIME_NS)),
    ("seq=11 event=lost count=4", ClaimEvent(11, "lost", None, count=4)),
    (f"seq=12 event=claimed {ESCAPED_OWNER} held=0 {TIME} cpu=0",
     ClaimEvent(12, "claimed", info(owner="my amp"), time_ns=TIME_NS)),
    ("seq=13 event=synced extra=1", ClaimEvent(13, "synced", None)),
]

BAD_EVENT_LINES = [
    "",
    "event=synced seq=5",
    "seq=x event=synced",
    "seq=-1 event=synced",
    "seq=5",
    "seq=5  event=synced",
    "seq=11 event=lost",
    "seq=11 event=lost count=-1",
    f"seq=6 event=claimed {AUDIO} {TIME}",
    f"seq=6 event=claimed {AUDIO} held=0",
    f"seq=6 event=claimed {AUDIO} held=0 time=1700000000",
    f"seq=6 event=claimed {AUDIO} held=0 time=1700000000.1234",
    f"seq=6 event=claimed {AUDIO} held=2 {TIME}",
    f"seq=6 event=claimed {AUDIO.replace('pid=71', 'pid=')} held=0 {TIME}",
]


@pytest.mark.parametrize("line, event", EVENT_LINES)
def test_an_events_line_gives_its_record(line, event):
    assert parse_event(line) == event


@pytest.mark.parametrize("line", BAD_EVENT_LINES)
def test_an_events_line_that_does_not_parse_is_named_readably(line):
    with pytest.raises(ValueError) as refusal:
        parse_event(line)
    assert str(refusal.value) == f"events line does not parse: {line}"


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
    event = parse_event(EVENT_LINES[0][0])
    assert event.kind is EventKind.PRESENT and event.event == "present"
    assert ClaimEvent(5, "synced", None).kind is EventKind.SYNCED


@pytest.mark.parametrize("line", [
    "seq=14 event=moved pin=GPIO3_13",
    f"seq=15 event=renamed {AUDIO} held=0 {TIME}",
])
def test_an_event_of_another_name_is_skipped(line):
    assert parse_event(line) is None
