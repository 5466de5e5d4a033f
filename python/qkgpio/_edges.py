# SPDX-License-Identifier: MIT
"""The input side of a claimed line: its edge events, and its bias."""

from __future__ import annotations

import collections
import dataclasses
import enum
import errno
import os
import select
import time
from typing import (TYPE_CHECKING, Deque, Iterator, List, Optional, Protocol,
                    Union)

from . import _abi
from ._errors import Reason, Refused, handle_text
from ._line import _Named

if TYPE_CHECKING:
    from ._channel import Channel

_RECORD_SIZE = _abi.EDGE_EVENT.size
# Records taken by one read.
_RECORDS_PER_READ = 64


class Bias(_Named):
    """The bias of a claimed line: ``str()`` gives "as-is", "pull-up",
    "pull-down" or "disabled"."""

    AS_IS = _abi.BIAS_AS_IS
    PULL_UP = _abi.BIAS_PULL_UP
    PULL_DOWN = _abi.BIAS_PULL_DOWN
    DISABLED = _abi.BIAS_DISABLED

    @classmethod
    def parse(cls, text: str) -> Bias:
        """The bias that a word names, in any letter case: as-is, pull-up,
        pull-down or disabled; ``ValueError`` for anything else."""
        for bias in cls:
            if str(bias) == text.lower():
                return bias
        raise ValueError("BIAS is pull-up, pull-down, disabled or as-is, "
                         f"not {text!r}")

    def __str__(self) -> str:
        return self.name.lower().replace("_", "-")


BiasLike = Union[Bias, str]
"""A Bias, or a word that Bias.parse takes."""


def as_bias(value: BiasLike) -> Bias:
    """The Bias that value stands for; ``ValueError`` for another word,
    ``TypeError`` for what is neither."""
    if isinstance(value, Bias):
        return value
    if isinstance(value, str):
        return Bias.parse(value)
    raise TypeError(f"a bias is a Bias or its name, not {value!r}")


class Edge(enum.Enum):
    """The edges a watch reports."""

    RISING = "rising"
    FALLING = "falling"
    BOTH = "both"


EdgeLike = Union[Edge, str]
"""An Edge, or its value: "rising", "falling" or "both"."""


class Debounce(enum.Enum):
    """How the module keeps a watch's debounce period."""

    NONE = _abi.DEBOUNCE_NONE
    """No period was asked for."""
    HARDWARE = _abi.DEBOUNCE_HARDWARE
    """The line's controller debounces."""
    SOFTWARE = _abi.DEBOUNCE_SOFTWARE
    """The module samples the level again after the period."""


class EdgeKind(enum.Enum):
    """What an EdgeEvent tells."""

    RISING = "rising"
    FALLING = "falling"
    CLAIM_ENDED = "claim-ended"
    """The claim ended, whoever ended it: the watch's last event."""


_KINDS = {_abi.EVENT_RISING: EdgeKind.RISING,
          _abi.EVENT_FALLING: EdgeKind.FALLING,
          _abi.EVENT_CLAIM_ENDED: EdgeKind.CLAIM_ENDED}


@dataclasses.dataclass(frozen=True)
class EdgeEvent:
    """One event of an EdgeStream."""

    kind: EdgeKind
    timestamp_ns: int
    """When the edge came, on ``CLOCK_MONOTONIC`` (``time.monotonic_ns()``);
    for the claim's end, when it ended."""
    seqno: int
    """The watch's count of events, from 1."""
    line_seqno: int
    """The line's count of edges across all the watches on it."""
    handle: int
    """The claim's handle."""
    lost: int = 0
    """The events the watch lost just before this one: its queue was
    full, and the oldest went."""

    @property
    def timestamp(self) -> float:
        """timestamp_ns in seconds, as ``time.monotonic()`` gives them."""
        return self.timestamp_ns / 1e9

    @property
    def is_edge(self) -> bool:
        """True for a rising or a falling edge."""
        return self.kind is not EdgeKind.CLAIM_ENDED


class EdgeSource(Protocol):
    """Where a stream's records come from: a file that reads whole records
    without waiting (``BlockingIOError`` while none is queued, ``b""`` at
    its end) and whose descriptor polls readable while one is."""

    def fileno(self) -> int: ...

    def read(self, size: int) -> bytes: ...

    def close(self) -> None: ...


class _FileSource:
    """The module's watch file."""

    def __init__(self, fd: int) -> None:
        self._fd = fd

    def fileno(self) -> int:
        return self._fd

    def read(self, size: int) -> bytes:
        return os.read(self._fd, size)

    def close(self) -> None:
        os.close(self._fd)


class EdgeStream(Iterator[EdgeEvent]):
    """The edge events of a claimed input line, as ``Claim.edges()``
    opens them: an iterator of EdgeEvent.

    Iterating waits for the next event and ends after the claim's end
    (its ``EdgeKind.CLAIM_ENDED`` event is the last one given); with the
    timeout given to ``Claim.edges()``, also after that many seconds
    without an event. ``read(timeout)`` takes one event, waiting at most
    timeout seconds (None: without end). ``fileno()`` is readable while
    an event waits: hand it to ``select`` or asyncio's
    ``loop.add_reader`` and take the events with ``read_events()``, which
    never waits. The end of a ``with`` block, or ``close()``, closes the
    watch. One thread reads and closes.
    """

    def __init__(self, source: EdgeSource, handle: int, debounce: Debounce,
                 timeout: Optional[float] = None) -> None:
        if timeout is not None and not timeout >= 0:
            source.close()
            raise ValueError(f"a timeout is 0 or more seconds, not {timeout}")
        self._source: Optional[EdgeSource] = source
        self._handle = handle
        self._debounce = debounce
        self._timeout = timeout
        self._pending: Deque[EdgeEvent] = collections.deque()
        self._next_seqno = 1
        self._lost = 0
        self._lost_untold = 0
        self._ended = False
        self._poll = select.poll()
        self._poll.register(source.fileno(), select.POLLIN)

    def __repr__(self) -> str:
        state = "closed" if self.closed else f"fd {self.fileno()}"
        return f"<qkgpio.EdgeStream of {handle_text(self._handle)}, {state}>"

    def __enter__(self) -> EdgeStream:
        return self

    def __exit__(self, *exception: object) -> None:
        self.close()

    def __del__(self) -> None:
        self.close()

    def __iter__(self) -> EdgeStream:
        return self

    def __next__(self) -> EdgeEvent:
        if self.closed:
            raise StopIteration
        event = self.read(self._timeout)
        if event is None:
            raise StopIteration
        return event

    @property
    def handle(self) -> int:
        """The handle of the watched claim."""
        return self._handle

    @property
    def debounce(self) -> Debounce:
        """How the module keeps the debounce period."""
        return self._debounce

    @property
    def ended(self) -> bool:
        """True once the claim's end (or the file's) was read and every
        event before it taken: none will come."""
        return self._ended and not self._pending

    @property
    def lost(self) -> int:
        """The events the watch lost so far, over all the gaps read."""
        return self._lost

    @property
    def closed(self) -> bool:
        """True once the watch is closed."""
        return self._source is None

    def fileno(self) -> int:
        """The watch's descriptor: readable while an event waits."""
        return self._open_source().fileno()

    def read(self, timeout: Optional[float] = None) -> Optional[EdgeEvent]:
        """The next event, waiting at most timeout seconds for it (None:
        without end); None when the timeout passed or the watch ended."""
        source = self._open_source()
        deadline = None if timeout is None else time.monotonic() + timeout
        while not self._pending and not self._ended:
            if self._read_arrived(source):
                continue
            wait_ms = None
            if deadline is not None:
                wait_ms = max(0.0, deadline - time.monotonic()) * 1000
            if not self._poll.poll(wait_ms):
                return None
        return self._pending.popleft() if self._pending else None

    def read_events(self) -> List[EdgeEvent]:
        """The events that have come, without waiting."""
        source = self._open_source()
        while not self._ended and self._read_arrived(source):
            pass
        events = list(self._pending)
        self._pending.clear()
        return events

    def close(self) -> None:
        """Closes the watch; a second close does nothing."""
        source, self._source = getattr(self, "_source", None), None
        if source is not None:
            source.close()

    def _open_source(self) -> EdgeSource:
        if self._source is None:
            raise ValueError(
                f"the edge stream of {handle_text(self._handle)} is closed")
        return self._source

    def _read_arrived(self, source: EdgeSource) -> bool:
        """Reads what has arrived; False when nothing had."""
        try:
            chunk = source.read(_RECORD_SIZE * _RECORDS_PER_READ)
        except BlockingIOError:
            return False
        if not chunk:
            self._ended = True
            return True
        for offset in range(0, len(chunk) - _RECORD_SIZE + 1, _RECORD_SIZE):
            self._take(chunk[offset:offset + _RECORD_SIZE])
        return True

    def _take(self, record: bytes) -> None:
        if self._ended:
            return
        timestamp, kind_code, seqno, line_seqno, handle, _, _ = (
            _abi.EDGE_EVENT_STRUCT.unpack(record))
        # A gap in seqno counts the events that the full queue dropped.
        gap = (seqno - self._next_seqno) & 0xFFFF_FFFF
        self._next_seqno = seqno + 1
        self._lost += gap
        self._lost_untold += gap
        kind = _KINDS.get(kind_code)
        if kind is None:
            # A kind of a later module: skipped, its seqno kept.
            return
        self._pending.append(EdgeEvent(kind, timestamp, seqno, line_seqno,
                                       handle, self._lost_untold))
        self._lost_untold = 0
        if kind is EdgeKind.CLAIM_ENDED:
            self._ended = True


def watch_record(handle: int, edge: EdgeLike, debounce: float,
                 queue_size: int) -> bytearray:
    """The GpioWatchRequest for a watch of the claim of handle, its file
    non-blocking; ``ValueError`` for an edge, a debounce period (seconds,
    0 to 1) or a queue size (1 to 1024) out of range."""
    try:
        chosen = Edge(edge)
    except ValueError:
        raise ValueError("an edge is rising, falling or both, not "
                         f"{edge!r}") from None
    if isinstance(queue_size, bool) or not isinstance(queue_size, int) or not (
            1 <= queue_size <= _abi.WATCH_QUEUE_MAX):
        raise ValueError(f"a watch's queue holds 1 to {_abi.WATCH_QUEUE_MAX} "
                         f"events, not {queue_size!r}")
    if not 0 <= debounce <= _abi.WATCH_DEBOUNCE_MAX_US / 1e6:
        raise ValueError("a debounce period is 0 to 1 seconds, not "
                         f"{debounce!r}")
    flags = _abi.WATCH_NONBLOCK
    if chosen is not Edge.FALLING:
        flags |= _abi.WATCH_RISING
    if chosen is not Edge.RISING:
        flags |= _abi.WATCH_FALLING
    return _abi.pack_watch(handle, flags, round(debounce * 1e6), queue_size)


_REFUSALS = {
    errno.EINVAL: Reason.INVALID_SETTINGS,
    errno.ENOENT: Reason.NO_SUCH_CLAIM,
    errno.EBUSY: Reason.LINE_IS_OUTPUT,
    errno.ENXIO: Reason.NO_INTERRUPT,
    errno.ENOSPC: Reason.TOO_MANY_WATCHES,
    errno.EOPNOTSUPP: Reason.BIAS_NOT_SUPPORTED,
    errno.EPERM: Reason.UNKNOWN_COMMAND,
    errno.EFAULT: Reason.MODULE_FAILURE,
}


def refusal(command: _abi.Command, handle: int, failure: OSError,
            line_is_input: bool = False) -> OSError:
    """What the module's errno of a refused edge watch or bias change
    says: a ``Refused`` with its reason and errno, or for ENOMEM an
    ``OSError`` that says so; failure itself for an errno that the
    module never gives these commands (a failure of the system). EBUSY
    refuses an output, or a debounce period other than the one that the
    line is watched with: line_is_input (asked after the refusal) tells
    which."""
    what = "edge watch" if command is _abi.WATCH_EDGES else "bias change"
    of = f"of handle {handle_text(handle)}"
    if failure.errno == errno.ENOMEM:
        return OSError(errno.ENOMEM, "the module ran out of memory for the "
                       f"{what} {of}")
    reason = _REFUSALS.get(failure.errno or 0)
    if reason is None:
        return failure
    if reason is Reason.LINE_IS_OUTPUT and line_is_input:
        reason = Reason.DEBOUNCE_IN_USE
    texts = {
        Reason.INVALID_SETTINGS:
            (f"the module refused the edge watch's settings {of} (an edge, "
             "a debounce of at most 1 s, a queue of 1 to 1024 events)")
            if command is _abi.WATCH_EDGES else
            (f"the module refused the bias {of} (as-is, pull-up, pull-down "
             "or disabled)"),
        Reason.NO_SUCH_CLAIM: f"no claim has handle {handle_text(handle)}",
        Reason.LINE_IS_OUTPUT:
            f"the line {of} is an output: edges are watched on an input only",
        Reason.DEBOUNCE_IN_USE:
            f"the line {of} is watched with another debounce period: the "
            "watches of a line share one",
        Reason.NO_INTERRUPT:
            f"the line {of} has no interrupt: its controller gives no edge "
            "events",
        Reason.TOO_MANY_WATCHES:
            f"the claim {of} has {_abi.WATCHES_PER_CLAIM} edge watches, as "
            "many as it may have",
        Reason.BIAS_NOT_SUPPORTED:
            f"the controller of the line {of} cannot set that bias",
        Reason.UNKNOWN_COMMAND:
            f"the module does not know the {what} command: it is older than "
            "this package",
        Reason.MODULE_FAILURE:
            f"the module could not copy the record of the {what} {of}",
    }
    return Refused(texts[reason], reason, error=failure.errno or 0)


def open_watch(channel: Channel, handle: int, edge: EdgeLike,
               debounce: float, queue_size: int,
               timeout: Optional[float]) -> EdgeStream:
    """QK_GPIO_WATCH_EDGES on the claim of handle, through channel."""
    record = watch_record(handle, edge, debounce, queue_size)
    try:
        channel.ioctl(_abi.WATCH_EDGES, record)
    except OSError as failure:
        line_is_input = False
        if failure.errno == errno.EBUSY:
            line_is_input = channel.ioctl(_abi.DIRECTION_GET,
                                          _abi.pack_value(handle, 0)) == 0
        raise refusal(_abi.WATCH_EDGES, handle, failure,
                      line_is_input) from None
    fd, answer = _abi.watch_answer(record)
    return EdgeStream(channel.edge_source(fd), handle, Debounce(answer),
                      timeout)


def set_bias(channel: Channel, handle: int, bias: BiasLike) -> None:
    """QK_GPIO_BIAS_SET on the claim of handle, through channel."""
    record = _abi.pack_value(handle, int(as_bias(bias)))
    try:
        channel.ioctl(_abi.BIAS_SET, record)
    except OSError as failure:
        raise refusal(_abi.BIAS_SET, handle, failure) from None


def file_source(fd: int) -> EdgeSource:
    """The source of a watch's file descriptor."""
    return _FileSource(fd)
