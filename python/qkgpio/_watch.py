"""The module's events file, read as the records come."""

from __future__ import annotations

import collections
import os
import select
from typing import Deque, Iterator, Optional

from ._claims import ClaimEvent, parse_event
from ._file import FileOwner

# The module returns whole lines, as many as fit; one line takes at most
# 512 bytes.
_READ_SIZE = 65536


class EventStream(FileOwner, Iterator[ClaimEvent]):
    """The records of one open events file, as an iterator of ClaimEvent.

    The file is opened at construction, so that the records start there.
    Records of events not known here are skipped. With a timeout, the
    iteration ends after that many seconds without a record; the file is
    closed then, by ``close()``, or at the end of a ``with`` block.
    """

    def __init__(self, path: str, timeout: Optional[float]) -> None:
        if timeout is not None and timeout < 0:
            raise ValueError(f"a timeout is 0 or more seconds, not {timeout}")
        self._wait_ms = None if timeout is None else timeout * 1000
        self._pending: Deque[ClaimEvent] = collections.deque()
        self._partial = b""
        self._error: Optional[ValueError] = None
        self._fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
        self._poll = select.poll()
        self._poll.register(self._fd, select.POLLIN)

    def __iter__(self) -> EventStream:
        return self

    def __next__(self) -> ClaimEvent:
        while not self._pending:
            if self._error:
                self.close()
                error, self._error = self._error, None
                raise error
            if self._fd < 0 or not self._read():
                self.close()
                raise StopIteration
        return self._pending.popleft()

    def _read(self) -> bool:
        """Reads what the file has, waiting for it; False when the timeout
        passed without a record. A line that does not parse is raised once
        the records before it are taken."""
        while True:
            try:
                chunk = os.read(self._fd, _READ_SIZE)
                break
            except BlockingIOError:
                if not self._poll.poll(self._wait_ms):
                    return False
        if not chunk:
            return False
        lines = (self._partial + chunk).split(b"\n")
        self._partial = lines.pop()
        for line in lines:
            try:
                event = parse_event(line.decode("ascii", "surrogateescape"))
            except ValueError as error:
                self._error = error
                break
            if event is not None:
                self._pending.append(event)
        return True
