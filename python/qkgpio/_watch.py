# SPDX-License-Identifier: MIT
"""The module's events file, read as the records come."""

from __future__ import annotations

import collections
import os
import select
import threading
from typing import Deque, Iterator, List, Optional, Union

from . import _board
from ._board import EVENTS_PATH, FileSource, LineSource
from ._claims import ClaimEvent, EventKind, parse_event

def check_timeout(timeout: Optional[float]) -> None:
    """A timeout is None (no end) or 0 or more seconds: ``TypeError`` for
    a value that is not a number (a bool included), ``ValueError`` for one
    below 0."""
    if timeout is None:
        return
    if not isinstance(timeout, (int, float)) or isinstance(timeout, bool):
        raise TypeError(f"a timeout is a number of seconds, not {timeout!r}")
    if not timeout >= 0:
        raise ValueError(f"a timeout is 0 or more seconds, not {timeout!r}")


class EventStream(Iterator[ClaimEvent]):
    """The records of one open events file, as an iterator of ClaimEvent.

    ``qkgpio.watch()`` and ``Device.watch()`` make one. The file is opened
    at construction, so that the records start there: one "present" record
    per standing claim, a "synced" record, then each change as it comes.
    Records of events not known here, and lines that do not parse, are
    skipped.

    Iterating waits for the next record; with a timeout, the iteration
    ends after that many seconds without one. ``close()`` (from any
    thread, also while another thread waits in the iteration) or the end
    of a ``with`` block closes the file and ends the iteration.

    ``fileno()`` is the file's descriptor, readable while a record waits:
    hand it to ``select``, ``selectors`` or asyncio's ``loop.add_reader``
    and take the records with ``read_events()``, which never waits. One
    thread reads; any thread may close.

    ``synced`` tells whether the "synced" record has been returned, so that
    every record from then on is a change, and ``synced_seq`` its seq.
    """

    _source: Optional[LineSource] = None
    _wake_read = -1
    _wake_write = -1
    _synced_seq: Optional[int] = None

    def __init__(self, path: Union[str, os.PathLike[str]] = EVENTS_PATH,
                 timeout: Optional[float] = None) -> None:
        fd = _board.open_file(os.fspath(path), os.O_RDONLY | os.O_NONBLOCK)
        self._start(FileSource(fd), timeout)

    @classmethod
    def _over(cls, source: LineSource, timeout: Optional[float]) -> EventStream:
        """A stream over another source of lines (the fake device's)."""
        stream = cls.__new__(cls)
        stream._start(source, timeout)
        return stream

    def _start(self, source: LineSource, timeout: Optional[float]) -> None:
        try:
            check_timeout(timeout)
            self._wait_ms = None if timeout is None else timeout * 1000
            self._pending: Deque[ClaimEvent] = collections.deque()
            self._partial = b""
            self._lock = threading.Lock()
            self._closing = False
            self._waiting = False
            # close() wakes a waiting iteration through this pipe.
            self._wake_read, self._wake_write = os.pipe2(
                os.O_NONBLOCK | os.O_CLOEXEC)
        except BaseException:
            source.close()
            raise
        self._source = source
        self._poll = select.poll()
        self._poll.register(source.fileno(), select.POLLIN)
        self._poll.register(self._wake_read, select.POLLIN)

    def __repr__(self) -> str:
        state = "closed" if self.closed else f"fd {self.fileno()}"
        return f"<qkgpio.EventStream {state}>"

    def __enter__(self) -> EventStream:
        return self

    def __exit__(self, *exception: object) -> None:
        self.close()

    def __del__(self) -> None:
        self._release()

    def __iter__(self) -> EventStream:
        return self

    def __next__(self) -> ClaimEvent:
        while not self._pending or self._closing:
            if not self._wait_and_read():
                self.close()
                raise StopIteration
        return self._returned(self._pending.popleft())

    @property
    def synced(self) -> bool:
        """True once the "synced" record has been returned: the present
        records are all in, and every record from now on is a change."""
        return self._synced_seq is not None

    @property
    def synced_seq(self) -> Optional[int]:
        """The seq of the "synced" record once returned (the present
        records show the claims as they stood after that change); None
        before."""
        return self._synced_seq

    @property
    def closed(self) -> bool:
        """True once ``close()`` was called."""
        return self._source is None or self._closing

    def fileno(self) -> int:
        """The events file's descriptor: readable while a record waits."""
        source = self._source
        if source is None or self._closing:
            raise ValueError("the events stream is closed")
        return source.fileno()

    def read_events(self) -> List[ClaimEvent]:
        """The records that have come, without waiting: [] when none has
        (yet, or the lines that came were skipped)."""
        source = self._source
        if source is None or self._closing:
            raise ValueError("the events stream is closed")
        while True:
            try:
                chunk = source.read()
            except BlockingIOError:
                break
            if not chunk:
                break
            self._take(chunk)
        events = [self._returned(event) for event in self._pending]
        self._pending.clear()
        return events

    def close(self) -> None:
        """Closes the file and ends the iteration, also one that waits in
        another thread; a second close does nothing."""
        with self._lock:
            if self._closing:
                return
            self._closing = True
            waiting = self._waiting
            if waiting:
                os.write(self._wake_write, b"x")
        if not waiting:
            self._release()

    def _wait_and_read(self) -> bool:
        """Reads what the file has, waiting for it; False when the stream
        was closed, the file ended or the timeout passed."""
        with self._lock:
            source = self._source
            if self._closing or source is None:
                return False
            self._waiting = True
        try:
            while True:
                try:
                    chunk = source.read()
                    break
                except BlockingIOError:
                    ready = self._poll.poll(self._wait_ms)
                    if not ready or any(fd == self._wake_read
                                        for fd, _ in ready):
                        return False
            if not chunk:
                return False
            self._take(chunk)
            return True
        finally:
            with self._lock:
                self._waiting = False
                closing = self._closing
            if closing:
                self._release()

    def _take(self, chunk: bytes) -> None:
        lines = (self._partial + chunk).split(b"\n")
        self._partial = lines.pop()
        for line in lines:
            try:
                event = parse_event(line.decode("ascii", "surrogateescape"))
            except ValueError:
                continue
            if event is not None:
                self._pending.append(event)

    def _returned(self, event: ClaimEvent) -> ClaimEvent:
        if event.kind is EventKind.SYNCED and self._synced_seq is None:
            self._synced_seq = event.seq
        return event

    def _release(self) -> None:
        source, self._source = self._source, None
        if source is None:
            return
        source.close()
        os.close(self._wake_read)
        os.close(self._wake_write)
        self._wake_read = self._wake_write = -1


def watch(timeout: Optional[float] = None,
          path: Union[str, os.PathLike[str], None] = None) -> EventStream:
    """The claims' events as they come, from whoever makes them: anyone
    may read them, no device is opened.

    The events file is opened now: first come one "present" record per
    standing claim, oldest first, and a "synced" record; then each change
    as it happens. With a timeout (seconds), the iteration ends once no
    record came for that long; without one, it waits until the stream is
    closed. Without path it opens the module's events file (or the fake
    module's that ``qkgpio.testing`` points it at), with one that file.
    Raises ``OSError`` when the file cannot be opened (the module is not
    loaded: ``FileNotFoundError``).
    """
    if path is None:
        return EventStream._over(_board.current().events_file(), timeout)
    return EventStream(path, timeout)
