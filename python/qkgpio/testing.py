# SPDX-License-Identifier: MIT
"""A fake QkGpio for testing board scripts on a machine without the board.

``FakeDevice`` stands in for ``qkgpio.Device``: it makes the same
``Claim`` objects, raises the same refusals with the same reasons and
messages, and gives the same listing and events, from a ``FakeModule``
that keeps the module's rules in memory:

- claims are shared by pin and owner (letter case ignored): a second
  request gets the same handle and the first cancel ends the claim for
  all; a request of a pin that another owner holds is refused, and the
  refusal names the holder;
- a pin that the pin-mux module refuses (``refuse_pin_mux()``), and a pin
  out of range, are refused;
- a line is an input until made an output; writing to an input, or
  sending the amplifier's pulse train on one, is refused; an input reads
  what ``pull()`` set, an output what it drives;
- handles count from 0x1; every change is an event, numbered without
  gaps, and a watch starts with "present" records and "synced";
- the clear command drops the claims made through the device and keeps
  those of kernel callers (``kernel_claim()``) and those that an
  operation holds;
- a claim cancelled while an operation holds it (``hold()``) is ended at
  once, listed with ``ended=1`` and its "cancelled" record ``held``, and
  given back, with a "released" record, when the hold ends; its pin is
  refused meanwhile;
- ``Claim.edges()`` watches an input only; ``pull()`` changing an
  input's level is an edge for its watches; a full queue drops its oldest
  event (a gap in seqno); the claim's end is each watch's last event,
  then end of file; a watched line does not become an output;
  ``no_interrupt()`` and ``refuse_bias()`` make a line that cannot.

The controls live on the module, ``device.module``: ``pull()``,
``line()``, ``requested()``, ``refuse_pin_mux()``, ``kernel_claim()``,
``hold()``, ``fail_queries()`` (a read or a direction query answers as a
failing GPIO library makes it answer: ``OSError`` with EIO),
``lose_events()`` (the "lost" record of a watcher that fell behind) and
``record_levels()`` with ``levels_set()``. ``levels_set()`` of a pin
whose levels are not recorded raises ``ValueError``: call
``record_levels()`` first, so that a test never passes on levels that
were never recorded.

A script that takes its device as an argument runs against either::

    def select_mode(device, mode):
        with device.claim("GPIO3_B5", "audio") as amp:
            amp.set_direction("out", "low")
            amp.send_amplifier_pulses(mode)

    def test_mode_three_leaves_the_line_high():
        device = qkgpio.testing.FakeDevice()
        device.module.record_levels("GPIO3_B5")
        select_mode(device, 3)
        assert device.module.levels_set("GPIO3_B5") == [0, 0, 1, 0, 1, 0, 1]

Several ``FakeDevice(module)`` share one module, as several processes
share the board's. The module-level ``qkgpio.claims()``,
``qkgpio.watch()`` and ``qkgpio.wait_free()`` read the board's files,
and the fake's within ``with module.installed():``; the device's methods
read the fake's always.
"""

from __future__ import annotations

import collections
import contextlib
import dataclasses
import errno
import os
import sys
import threading
import time
import weakref
from typing import Deque, Dict, Iterator, List, Optional, Set, Tuple

from . import _abi, _board, _text
from ._channel import Channel
from ._device import Device
from ._edges import Bias, EdgeSource
from ._fake_edges import FakeEdges
from ._line import Direction, Level, LevelLike, as_level
from ._pin import Pin, PinLike, as_pin
from ._watch import EventStream

__all__ = ["FakeDevice", "FakeModule"]

_MAX_PULSES = 4


@dataclasses.dataclass
class _Record:
    """One claim of the fake registry."""

    handle: int
    group: int
    num: int
    owner: bytes
    kind: int
    process: bytes
    tgid: int
    pid: int
    mask: int
    seq: int
    time_ns: int
    holds: int = 0
    ended: bool = False

    def fields(self) -> str:
        pin = Pin(self.group, self.num)
        return (f"handle=0x{self.handle:X} pin={pin.name} "
                f"bank_pin={pin.bank_name} "
                f"owner={_text.escape(_text.from_bytes(self.owner))} "
                f"kind={self.kind} "
                f"process={_text.escape(_text.from_bytes(self.process))} "
                f"tgid={self.tgid} pid={self.pid} mask=0x{self.mask:X}")


class _Line:
    """One GPIO line of the fake controller."""

    def __init__(self) -> None:
        self.output = False
        self.driven = 0
        self.pulled = 0
        self.requested = False


class _Feed:
    """The lines of one open events file: kept in memory, with a pipe that
    is readable while a line waits, as the events file is."""

    def __init__(self, first: List[str]) -> None:
        self._lock = threading.Lock()
        self._lines: Deque[bytes] = collections.deque()
        self.losing = 0
        self._lost_from = 0
        self._read_fd, self._write_fd = os.pipe2(os.O_NONBLOCK | os.O_CLOEXEC)
        for line in first:
            self.push(line)

    def fileno(self) -> int:
        return self._read_fd

    def change(self, seq: int, line: str) -> None:
        """A change's record, or, while the watcher is losing changes, the
        "lost" record in place of the last one lost."""
        if self.losing == 0:
            self.push(line)
            return
        if not self._lost_from:
            self._lost_from = seq
        self.losing -= 1
        if self.losing == 0:
            count = seq - self._lost_from + 1
            self.push(f"seq={self._lost_from} event=lost count={count}")
            self._lost_from = 0

    def push(self, line: str) -> None:
        with self._lock:
            if self._read_fd < 0:
                return
            if not self._lines:
                os.write(self._write_fd, b"x")
            self._lines.append(line.encode("ascii") + b"\n")

    def read(self) -> bytes:
        with self._lock:
            if not self._lines:
                raise BlockingIOError(errno.EAGAIN, os.strerror(errno.EAGAIN))
            data = b"".join(self._lines)
            self._lines.clear()
            os.read(self._read_fd, 1)
            return data

    def close(self) -> None:
        with self._lock:
            fds = (self._read_fd, self._write_fd)
            self._read_fd = self._write_fd = -1
        for fd in fds:
            os.close(fd)


def _refuse() -> OSError:
    return PermissionError(errno.EPERM, os.strerror(errno.EPERM))


def _task() -> Tuple[bytes, int, int]:
    """The calling thread's name and ids, as the module records them."""
    try:
        with open("/proc/thread-self/comm", "rb") as comm:
            name = comm.read().rstrip(b"\n")
    except OSError:
        name = os.fsencode(os.path.basename(sys.executable))
    return name[:15], os.getpid(), threading.get_native_id()


class FakeModule:
    """The module's registry, the GPIO lines and the pin-mux module, in
    memory, with the module's rules; the controls of a test around them.

    Thread-safe: threads of one test may use it at once.
    """

    def __init__(self) -> None:
        self._lock = threading.RLock()
        self._records: List[_Record] = []
        self._next_handle = 1
        self._seq = 0
        self._lines = [_Line() for _ in range(_abi.LINE_COUNT)]
        self._refused: Set[Pin] = set()
        self._failing: Set[Pin] = set()
        self._recorded: Dict[int, List[int]] = {}
        self._feeds: weakref.WeakSet[_Feed] = weakref.WeakSet()
        self._edges = FakeEdges()
        self.log: List[str] = []
        """The kernel log's lines of the print command, in order."""

    # The test's controls.

    def refuse_pin_mux(self, pin: PinLike, refuse: bool = True) -> None:
        """Has the pin-mux module refuse pin from now on (or grant it
        again, with refuse False)."""
        with self._lock:
            if refuse:
                self._refused.add(as_pin(pin))
            else:
                self._refused.discard(as_pin(pin))

    def kernel_claim(self, pin: PinLike, owner: str, kind: int = 1,
                     mask: int = 0) -> int:
        """A claim made by a kernel caller of the given caller kind (1 for
        a one-shot setter); its handle. The clear command keeps it."""
        pin = as_pin(pin)
        record = _abi.pack_request(pin.group, pin.num, _text.to_bytes(owner),
                                   mask)
        self._request(record, kind)
        return _abi.request_handle(record)

    def pull(self, pin: PinLike, level: LevelLike) -> None:
        """What the line of pin reads while it is an input; a change of an
        input's level is an edge for the watches of the line."""
        with self._lock:
            line = self._line(pin)
            pulled = int(as_level(level))
            changed = pulled != line.pulled and not line.output
            line.pulled = pulled
            if changed:
                self._edges.edge(as_pin(pin).line, pulled)

    def no_interrupt(self, pin: PinLike) -> None:
        """Has the controller give no interrupt for the line of pin: a
        watch of it is refused (ENXIO)."""
        with self._lock:
            self._edges.no_interrupt.add(as_pin(pin).line)

    def refuse_bias(self, pin: PinLike) -> None:
        """Has the controller refuse a bias on the line of pin
        (EOPNOTSUPP)."""
        with self._lock:
            self._edges.no_bias.add(as_pin(pin).line)

    def bias(self, pin: PinLike) -> Bias:
        """The bias last set on the line of pin (as-is until one is)."""
        with self._lock:
            return Bias(self._edges.bias.get(as_pin(pin).line,
                                             _abi.BIAS_AS_IS))

    def line(self, pin: PinLike) -> Tuple[Direction, Level]:
        """The direction of the line of pin, and the level on it."""
        with self._lock:
            line = self._line(pin)
            level = line.driven if line.output else line.pulled
            return Direction(int(line.output)), Level(level)

    def requested(self, pin: PinLike) -> bool:
        """Whether a claim has the line of pin requested."""
        with self._lock:
            return self._line(pin).requested

    def record_levels(self, pin: PinLike) -> None:
        """Records from now on every level driven on the line of pin, as
        the GPIO library's trace events do; ``levels_set()`` gives them."""
        with self._lock:
            self._recorded[as_pin(pin).line] = []

    def levels_set(self, pin: PinLike) -> List[int]:
        """The levels driven on the line of pin since ``record_levels()``,
        oldest first: a direction change to output and each write drive
        one; a pulse train drives low, then high and low for each pulse,
        and ends high. ``ValueError`` when ``record_levels()`` of pin was
        not called."""
        wanted = as_pin(pin)
        with self._lock:
            levels = self._recorded.get(wanted.line)
            if levels is None:
                raise ValueError(f"the levels of {wanted.mux_name} are not "
                                 "recorded: call record_levels() first")
            return list(levels)

    def fail_queries(self, pin: PinLike, fail: bool = True) -> None:
        """Has the GPIO library fail every read and direction query of the
        line of pin from now on (or work again, with fail False): the
        module answers 2, which the package raises as ``OSError`` with
        EIO."""
        with self._lock:
            if fail:
                self._failing.add(as_pin(pin))
            else:
                self._failing.discard(as_pin(pin))

    @contextlib.contextmanager
    def hold(self, pin: PinLike) -> Iterator[int]:
        """An operation that holds the claim of pin during the block (as
        the amplifier's train does while it runs); the claim's handle. A
        cancel meanwhile ends the claim for new callers and gives its line
        back, with a "released" record, when the block ends. ``LookupError``
        when no claim holds pin."""
        wanted = as_pin(pin)
        with self._lock:
            record = next((r for r in self._records if not r.ended
                           and (r.group, r.num) == (wanted.group,
                                                    wanted.num)), None)
            if record is None:
                raise LookupError(f"no claim holds {wanted.mux_name}")
            record.holds += 1
        try:
            yield record.handle
        finally:
            with self._lock:
                record.holds -= 1
                if record.holds == 0 and record.ended:
                    self._end(record, "released")

    def lose_events(self, count: int) -> None:
        """Every open watch loses the next count changes, as a watcher that
        fell more than the module keeps behind does: in their place comes
        one "lost" record of their first seq and their count."""
        _abi.u32(count, "count")
        with self._lock:
            for feed in list(self._feeds):
                feed.losing += count

    def installed(self) -> "contextlib.AbstractContextManager[None]":
        """Points ``qkgpio.claims()``, ``qkgpio.watch()`` and
        ``qkgpio.wait_free()`` at this module until the block ends, for a
        script that calls them without a device."""
        return _board.reading(self)

    # What the device and its files see.

    def ioctl(self, code: int, record: bytearray) -> int:
        """One command of the device: its result, the record updated in
        place; a refusal raises ``PermissionError`` (EPERM)."""
        commands = {command.code: command for command in _abi.COMMANDS}
        command = commands.get(code)
        if command is None or len(record) < command.record.size:
            raise _refuse()
        if command is _abi.REQUEST:
            self._request(record, 0)
            return 0
        if command is _abi.PRINT:
            self._print()
            return 0
        if command is _abi.CLEAR:
            self._clear()
            return 0
        if command in (_abi.GROUP_READ, _abi.GROUP_WRITE):
            raise _refuse()
        handle = int.from_bytes(record[0:4], "little")
        value = int.from_bytes(record[4:8], "little")
        with self._lock:
            found = self._find(handle)
            if command in (_abi.READ, _abi.DIRECTION_GET):
                answer = _abi.QUERY_FAILED
                if found is not None and (Pin(found.group, found.num)
                                          not in self._failing):
                    answer = self._query(command, found)
                record[4:8] = answer.to_bytes(4, "little")
                return answer
            if command in (_abi.WATCH_EDGES, _abi.BIAS_SET):
                return self._input_command(command, record, found)
            if found is None:
                raise _refuse()
            if command is _abi.CANCEL_REQUEST:
                self._end(found, "cancelled")
            elif command is _abi.DIRECTION_SET:
                self._set_direction(found, value & 0xFF, value >> 8 & 0xFF)
            elif command is _abi.WRITE:
                self._drive_output(found, [int(value != 0)])
            else:
                count = min(value, _MAX_PULSES)
                self._drive_output(found, [0] + [1, 0] * (count - 1)
                                   + [1] * (count > 0))
            return 0

    def listing(self) -> str:
        """The claims listing's text, newest first."""
        with self._lock:
            return "".join(f"{record.fields()} ended={int(record.ended)}\n"
                           for record in reversed(self._records))

    def events_file(self) -> _Feed:
        """A new open events file: "present" for each standing claim,
        oldest first, then "synced", then each change."""
        with self._lock:
            first = [self._event_line(record.seq, "present", record,
                                      record.ended)
                     for record in self._records]
            first.append(f"seq={self._seq} event=synced")
            feed = _Feed(first)
            self._feeds.add(feed)
        return feed

    # The module's rules.

    def _request(self, record: bytearray, kind: int) -> None:
        # The pin-mux step cuts the owner to 15 bytes, in the caller's
        # record too, before anything else.
        record[27] = 0
        _, group, num, owner_field, mask = _abi.unpack_request(record)
        owner = owner_field.split(b"\0", 1)[0]
        with self._lock:
            if (group, num) in {(pin.group, pin.num) for pin in self._refused}:
                raise _refuse()
            for standing in self._records:
                if (standing.group, standing.num) != (group, num):
                    continue
                if (standing.owner.lower() == owner.lower()
                        and not standing.ended):
                    record[0:4] = standing.handle.to_bytes(4, "little")
                    return
                raise _refuse()
            if group >= _abi.GROUP_COUNT or num >= _abi.LINES_PER_GROUP:
                raise _refuse()
            process, tgid, pid = _task()
            self._seq += 1
            claim = _Record(self._next_handle, group, num, owner, kind,
                            process, tgid, pid, mask, self._seq,
                            time.time_ns())
            self._next_handle += 1
            self._records.append(claim)
            self._lines[claim.group * _abi.LINES_PER_GROUP
                        + claim.num].requested = True
            self._announce("claimed", claim)
            record[0:4] = claim.handle.to_bytes(4, "little")

    def _input_command(self, command: _abi.Command, record: bytearray,
                       found: Optional[_Record]) -> int:
        if found is None:
            raise OSError(errno.ENOENT, os.strerror(errno.ENOENT))
        number = found.group * _abi.LINES_PER_GROUP + found.num
        if command is _abi.BIAS_SET:
            self._edges.set_bias(number, int.from_bytes(record[4:8],
                                                        "little"))
            return 0
        return self._edges.watch(record, number, self._lines[number].output)

    def _find(self, handle: int) -> Optional[_Record]:
        """The usable claim of handle: not one that a cancel ended."""
        return next((record for record in self._records
                     if record.handle == handle and not record.ended), None)

    def _line_of(self, record: _Record) -> _Line:
        return self._lines[record.group * _abi.LINES_PER_GROUP + record.num]

    def _line(self, pin: PinLike) -> _Line:
        return self._lines[as_pin(pin).line]

    def _query(self, command: _abi.Command, record: _Record) -> int:
        line = self._line_of(record)
        if command is _abi.DIRECTION_GET:
            return int(line.output)
        return line.driven if line.output else line.pulled

    def _set_direction(self, record: _Record, output: int,
                       level: int) -> None:
        line = self._line_of(record)
        number = record.group * _abi.LINES_PER_GROUP + record.num
        # An output would raise no edge: a watched line stays an input.
        if output and self._edges.watched(number):
            raise _refuse()
        line.output = output != 0
        if line.output:
            self._drive(record, [int(level != 0)])

    def _drive_output(self, record: _Record, levels: List[int]) -> None:
        if not self._line_of(record).output:
            raise _refuse()
        self._drive(record, levels)

    def _drive(self, record: _Record, levels: List[int]) -> None:
        number = record.group * _abi.LINES_PER_GROUP + record.num
        self._lines[number].driven = levels[-1]
        if number in self._recorded:
            self._recorded[number].extend(levels)

    def _end(self, record: _Record, event: str) -> None:
        self._seq += 1
        if record.holds > 0:
            # Ended for new callers; the line goes back when the hold ends.
            record.ended = True
            self._announce(event, record, held=True)
            return
        self._records.remove(record)
        self._line_of(record).requested = False
        self._edges.end(record.handle)
        self._announce(event, record)

    def _clear(self) -> None:
        with self._lock:
            for record in list(self._records):
                if record.kind == 0 and record.holds == 0:
                    self._end(record, "cleared")

    def _print(self) -> None:
        with self._lock:
            for record in reversed(self._records):
                self.log.append(
                    "@GpioRequestMgr_destroy()->GpioRequestNode_print, "
                    f"GPIO{record.group}_{record.num}, "
                    f"process:{_text.from_bytes(record.process)}, "
                    f"tgid:{record.tgid}, pid:{record.pid}, "
                    f"aOwnerName:{_text.from_bytes(record.owner)}, "
                    f"DemuxCtrlMask: 0x{record.mask:X}, "
                    f"handle: 0x{record.handle:X}.")

    def _event_line(self, seq: int, event: str, record: _Record,
                    held: bool = False) -> str:
        seconds, nanoseconds = divmod(record.time_ns, 1_000_000_000)
        return (f"seq={seq} event={event} {record.fields()} "
                f"held={int(held)} time={seconds}.{nanoseconds:09d}")

    def _announce(self, event: str, record: _Record,
                  held: bool = False) -> None:
        if event != "claimed":
            record = dataclasses.replace(record, time_ns=time.time_ns())
        line = self._event_line(self._seq, event, record, held)
        for feed in list(self._feeds):
            feed.change(self._seq, line)


class _FakeChannel(Channel):
    """The fake device's open file: its commands go to the fake module."""

    def __init__(self, path: str, module: FakeModule) -> None:
        super().__init__(path, -1, module)
        self._module = module

    def _call(self, command: _abi.Command, record: bytearray) -> int:
        return self._module.ioctl(command.code, record)

    def edge_source(self, fd: int) -> EdgeSource:
        return self._module._edges.source(fd)


class FakeDevice(Device):
    """A ``qkgpio.Device`` over a ``FakeModule`` (a new one by default):
    the same claims, refusals, listing and events, without a board.

    ``module`` is the fake module, for the test's controls. Closing the
    device cancels no claim, as on the board, and its Claims go on acting.
    """

    def __init__(self, module: Optional[FakeModule] = None,
                 path: str = "/dev/qk_gpio") -> None:
        self.path = path
        self.module = FakeModule() if module is None else module
        self._channel = _FakeChannel(path, self.module)
        self._closed = False

    def __repr__(self) -> str:
        return f"<qkgpio.testing.FakeDevice {self.path!r}, {self._state()}>"

    def watch(self, timeout: Optional[float] = None) -> EventStream:
        """The fake module's events as they come: an ``EventStream``."""
        self._check_open()
        return EventStream._over(self.module.events_file(), timeout)

