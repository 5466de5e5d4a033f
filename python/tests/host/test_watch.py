# SPDX-License-Identifier: MIT
"""The reading of the events file, on a pipe that stands in for it: whole
lines as they come, other events skipped, the end after a quiet stretch."""

import os
import select
import threading
import time

import pytest

import format_cases
import qkgpio
from qkgpio._watch import EventStream

# Records of the corpus: (line, seq, event).
EVENTS = {case.name: (case.line, case.number("seq"), case.text("event"))
          for case in format_cases.read("events.cases")
          if case.outcome == "parsed"}
SYNCED = EVENTS["synced"]
CLAIMED = EVENTS["claimed"]
CANCELLED = EVENTS["cancelled"]
LOST = EVENTS["lost"]


@pytest.fixture
def events_file(tmp_path):
    path = tmp_path / "events"
    os.mkfifo(path)
    return path


def test_records_come_as_written_and_a_quiet_stretch_ends_the_iteration(
        events_file):
    stream = EventStream(str(events_file), timeout=0.3)
    writer = os.open(events_file, os.O_WRONLY)
    try:
        os.write(writer, SYNCED[0].encode() + b"\n")
        os.write(writer, CLAIMED[0].encode()
                 + b"\nseq=7 event=moved pin=GPIO2_7\n" + LOST[0].encode()
                 + b"\n")
        started = time.monotonic()
        records = [(event.seq, event.event) for event in stream]
        quiet = time.monotonic() - started
    finally:
        os.close(writer)
    assert records == [record[1:] for record in (SYNCED, CLAIMED, LOST)]
    assert quiet >= 0.3
    assert list(stream) == []


def test_a_line_that_does_not_parse_is_skipped_and_the_stream_goes_on(
        events_file):
    with EventStream(str(events_file), timeout=1) as stream:
        writer = os.open(events_file, os.O_WRONLY)
        os.write(writer, SYNCED[0].encode() + b"\nseq=6 ev\n"
                 + CANCELLED[0].encode() + b"\n")
        os.close(writer)
        assert [(event.seq, event.kind) for event in stream] == [
            record[1:] for record in (SYNCED, CANCELLED)]


def test_the_stream_of_a_file_waits_in_select_and_ends_at_close_from_a_thread(
        events_file):
    stream = qkgpio.watch(path=events_file)
    writer = os.open(events_file, os.O_WRONLY)
    try:
        assert select.select([stream], [], [], 0)[0] == []
        assert stream.read_events() == []
        os.write(writer, b"seq=5 event=synced\nseq=6 event=lo")
        assert select.select([stream], [], [], 5)[0] == [stream]
        assert [event.seq for event in stream.read_events()] == [5]
        seen = []

        def read():
            for event in stream:
                seen.append(event)

        reader = threading.Thread(target=read)
        reader.start()
        os.write(writer, b"st count=2\n")
        while not seen and reader.is_alive():
            reader.join(0.05)
        stream.close()
        reader.join(5)
    finally:
        os.close(writer)
    assert not reader.is_alive()
    assert [(event.seq, event.kind, event.count) for event in seen] == [
        (6, "lost", 2)]
    with pytest.raises(ValueError, match="the events stream is closed"):
        stream.read_events()
    assert repr(stream) == "<qkgpio.EventStream closed>"


@pytest.mark.parametrize("timeout", [-1, float("nan")])
def test_a_timeout_is_zero_or_more_seconds(events_file, timeout):
    with pytest.raises(ValueError, match="a timeout is 0 or more seconds"):
        qkgpio.watch(timeout, events_file)


@pytest.mark.parametrize("timeout", ["1", True, None.__class__])
def test_a_timeout_of_another_type_is_a_type_error(events_file, timeout):
    with pytest.raises(TypeError, match="a timeout is a number of seconds"):
        qkgpio.watch(timeout, events_file)
