# SPDX-License-Identifier: MIT
"""The edge watches and the bias of qkgpio.testing's fake module, with the
module's rules: edges on an input only, a bounded queue that drops its
oldest event (the gap in seqno counts it), the claim's end as a watch's
last event, then the end of its file."""

from __future__ import annotations

import collections
import errno
import os
import threading
import time
from typing import Deque, Dict, List, Set

from . import _abi

_RECORD_SIZE = _abi.EDGE_EVENT.size


def _fail(error: int) -> OSError:
    return OSError(error, os.strerror(error))


class FakeWatch:
    """One open watch: its queue, and a pipe whose read end polls readable
    while an event is queued, and at end of file once the claim ended."""

    def __init__(self, handle: int, line: int, flags: int, debounce_us: int,
                 queue_size: int, edges: FakeEdges) -> None:
        self.handle = handle
        self.line = line
        self.flags = flags
        self.debounce_us = debounce_us
        self._edges = edges
        self._lock = threading.Lock()
        self._queue: Deque[bytes] = collections.deque(maxlen=queue_size)
        self._next_seqno = 1
        self._ended = False
        self._read_fd, self._write_fd = os.pipe2(os.O_NONBLOCK | os.O_CLOEXEC)

    def fileno(self) -> int:
        return self._read_fd

    def push(self, kind: int, line_seqno: int) -> None:
        """Queues an event; a full queue drops its oldest."""
        with self._lock:
            if self._ended or self._read_fd < 0:
                return
            record = _abi.EDGE_EVENT_STRUCT.pack(
                time.monotonic_ns(), kind, self._next_seqno, line_seqno,
                self.handle, 0, 0)
            self._next_seqno += 1
            if not self._queue:
                os.write(self._write_fd, b"x")
            self._queue.append(record)
            if kind == _abi.EVENT_CLAIM_ENDED:
                self._ended = True
                os.close(self._write_fd)
                self._write_fd = -1

    def read(self, size: int) -> bytes:
        with self._lock:
            if size < _RECORD_SIZE:
                raise _fail(errno.EINVAL)
            if not self._queue:
                if self._ended:
                    return b""
                raise BlockingIOError(errno.EAGAIN, os.strerror(errno.EAGAIN))
            count = min(size // _RECORD_SIZE, len(self._queue))
            records = [self._queue.popleft() for _ in range(count)]
            if not self._queue:
                os.read(self._read_fd, 1)
            return b"".join(records)

    def close(self) -> None:
        with self._lock:
            fds = [fd for fd in (self._read_fd, self._write_fd) if fd >= 0]
            self._read_fd = self._write_fd = -1
        for fd in fds:
            os.close(fd)
        self._edges.forget(self)


class FakeEdges:
    """The watches of the fake module's claims, the lines' edge counts,
    and the lines' bias. The module calls it under its own lock."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._watches: Dict[int, FakeWatch] = {}
        self._line_seqno: Dict[int, int] = collections.defaultdict(int)
        self.no_interrupt: Set[int] = set()
        """The lines whose controller gives no interrupt."""
        self.no_bias: Set[int] = set()
        """The lines whose controller cannot set a bias."""
        self.bias: Dict[int, int] = {}
        """The bias set on each line, by number."""

    def watch(self, record: bytearray, line: int, output: bool) -> int:
        """QK_GPIO_WATCH_EDGES on the line of a standing claim: the new
        watch's descriptor, written back with its debounce."""
        handle, flags, debounce_us, queue_size, reserved = (
            _abi.unpack_watch(record))
        if (flags & ~_abi.WATCH_FLAGS or not flags & _abi.WATCH_BOTH
                or debounce_us > _abi.WATCH_DEBOUNCE_MAX_US
                or not 1 <= queue_size <= _abi.WATCH_QUEUE_MAX or reserved):
            raise _fail(errno.EINVAL)
        if output:
            raise _fail(errno.EBUSY)
        if line in self.no_interrupt:
            raise _fail(errno.ENXIO)
        with self._lock:
            standing = self.of_handle(handle)
            if len(standing) >= _abi.WATCHES_PER_CLAIM:
                raise _fail(errno.ENOSPC)
            # The line's interrupt keeps one debounce period for all.
            if standing and standing[0].debounce_us != debounce_us:
                raise _fail(errno.EBUSY)
            watch = FakeWatch(handle, line, flags, debounce_us, queue_size,
                              self)
            self._watches[watch.fileno()] = watch
        # A level set by the fake holds until the next: every change is
        # one that held for any period.
        debounce = (_abi.DEBOUNCE_SOFTWARE if debounce_us
                    else _abi.DEBOUNCE_NONE)
        _abi.answer_watch(record, watch.fileno(), debounce)
        return watch.fileno()

    def set_bias(self, line: int, value: int) -> None:
        """QK_GPIO_BIAS_SET on a claimed line."""
        if value > _abi.BIAS_DISABLED:
            raise _fail(errno.EINVAL)
        if line in self.no_bias:
            raise _fail(errno.EOPNOTSUPP)
        self.bias[line] = value

    def edge(self, line: int, level: int) -> None:
        """An input line went to level: an event for each watch of it
        that asked for that edge."""
        with self._lock:
            watches = [w for w in self._watches.values() if w.line == line]
            if not watches:
                return
            self._line_seqno[line] += 1
            line_seqno = self._line_seqno[line]
        kind, flag = ((_abi.EVENT_RISING, _abi.WATCH_RISING) if level
                      else (_abi.EVENT_FALLING, _abi.WATCH_FALLING))
        for watch in watches:
            if watch.flags & flag:
                watch.push(kind, line_seqno)

    def end(self, handle: int) -> None:
        """The claim of handle ended: each of its watches reads the end,
        then end of file."""
        for watch in self.of_handle(handle):
            watch.push(_abi.EVENT_CLAIM_ENDED,
                       self._line_seqno[watch.line])
            with self._lock:
                self._watches = {fd: w for fd, w in self._watches.items()
                                 if w is not watch}

    def watched(self, line: int) -> bool:
        """Whether a watch stands on the line."""
        with self._lock:
            return any(w.line == line for w in self._watches.values())

    def of_handle(self, handle: int) -> List[FakeWatch]:
        """The standing watches of the claim of handle."""
        return [w for w in list(self._watches.values())
                if w.handle == handle]

    def source(self, fd: int) -> FakeWatch:
        """The watch whose descriptor fd is."""
        with self._lock:
            return self._watches[fd]

    def forget(self, watch: FakeWatch) -> None:
        with self._lock:
            self._watches = {fd: w for fd, w in self._watches.items()
                             if w is not watch}
