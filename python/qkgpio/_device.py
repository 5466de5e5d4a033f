# SPDX-License-Identifier: MIT
"""The open control device."""

from __future__ import annotations

import errno
import os
from typing import Callable, List, Optional, Set, Tuple, TypeVar, Union

from . import _abi, _board, _errors, _text
from ._channel import Channel
from ._claim import Claim
from ._claims import ClaimInfo, matching
from ._errors import Reason, Refused, handle_text
from ._file import Closing
from ._line import Direction, Level, LevelLike, as_level
from ._pin import PinLike, as_pin
from ._board import EVENTS_PATH
from ._wait import wait_until_free
from ._watch import EventStream

DEFAULT_PATH = "/dev/qk_gpio"

_Result = TypeVar("_Result")


class Device(Closing):
    """An open file of the control device, by default ``/dev/qk_gpio``.

    ``claim()`` makes a claim and ``adopt()`` takes over a standing one by
    its handle; the line operations are the ``Claim``'s, and
    ``set_level()``, ``get_level()`` and ``send_amplifier_pulses()`` do one
    of them by pin and owner. ``claims()`` reads the module's listing,
    ``watch()`` its events and ``wait_free()`` waits for a pin (as the
    functions of ``qkgpio`` do without a device). Used in a ``with`` block
    it closes at the end; closing cancels no claim, since claims outlive
    the process by design, and the Claims made through the device keep
    its file open until they are cancelled or let go of. A refusal raises
    ``Refused``; other failures raise ``OSError`` with the errno (ENOTTY
    for a file that is not the control device, ENOENT with the hint that
    the module may not be loaded). ``path`` is the path it was opened by.
    """

    _closed = True

    def __init__(self, path: Union[str, os.PathLike[str]] = DEFAULT_PATH) -> None:
        self.path = os.fspath(path)
        fd = _board.open_file(self.path, os.O_RDWR)
        self._channel = Channel(self.path, fd, _board.BoardFiles())
        self._closed = False

    def __repr__(self) -> str:
        return f"<qkgpio.Device {self.path!r}, {self._state()}>"

    @property
    def closed(self) -> bool:
        """True once the device is closed."""
        return self._closed

    def close(self) -> None:
        """Closes the device (a second close does nothing). The Claims made
        through it stay usable: the file closes once the last of them is
        cancelled, detached or gone."""
        if not self._closed:
            self._closed = True
            self._channel.let_go()

    def claim(self, pin: PinLike, owner: str, mask: int = 0) -> Claim:
        """Claims pin for owner, with the pin-mux control mask, and returns
        the Claim.

        pin is a ``Pin``, any text that ``Pin.parse`` takes (the line name
        ``GPIO3_13``, the mux name ``GPIO3_B5``, ``3:13``) or a global line
        number 0 to 159 (``109`` is GPIO3_B5); owner is at most 15 bytes
        (in UTF-8). A claim of the same pin and owner (letter case ignored)
        that stands already is shared: it gets the same handle, and the
        Claim is ``joined``, so that the end of a ``with`` block leaves it
        standing. Raises ``Refused`` when the pin is held by another owner
        (``holder`` names that claim) or the pin-mux module refused it,
        ``ValueError`` or ``TypeError`` for a bad pin, owner or mask,
        ``OSError`` with ENOMEM when the module ran out of memory.
        """
        pin = as_pin(pin)
        record = _abi.pack_request(pin.group, pin.num, _owner_bytes(owner),
                                   _abi.u32(mask, "mask"))
        self._check_open()
        standing = self._standing_handles()
        try:
            self._ioctl(_abi.REQUEST, record)
        except OSError as failure:
            if failure.errno == errno.EPERM:
                raise _errors.request_refusal(
                    pin, self._read_listing) from None
            if failure.errno == errno.ENOMEM:
                raise OSError(errno.ENOMEM, "the module ran out of memory "
                              f"for the claim of {pin.mux_name}") from None
            raise
        handle = _abi.request_handle(record)
        joined = standing is None or handle in standing
        return Claim(self, handle, pin, owner, joined)

    def adopt(self, handle: int) -> Claim:
        """Takes over the standing claim of handle, made by anyone (another
        process, a kernel caller, a process that crashed), with its pin and
        owner from the listing, as if this scope had made it: the end of a
        ``with`` block cancels it. Makes no request. Raises ``TypeError``
        for a handle that is not an integer (a bool included),
        ``ValueError`` for 0 (never a handle) or one out of range, before
        any command, and ``Refused`` (``Reason.NO_SUCH_CLAIM``) when the
        listing has no claim of handle."""
        _check_handle(handle)
        for info in self.claims():
            if info.handle == handle and not info.ended:
                return Claim(self, handle, info.pin, info.owner, False)
        raise Refused(f"no claim has handle {handle_text(handle)}",
                      Reason.NO_SUCH_CLAIM)

    def set_level(self, pin: PinLike, level: LevelLike, *, owner: str,
                  keep: bool = False, mask: int = 0) -> int:
        """Claims pin for owner, makes its line an output that drives level
        and cancels the claim again unless keep; the claim's handle.

        The end follows the one rule of a ``with`` block: a claim of that
        pin and owner that stood before is joined and stays standing. With
        keep the claim stands in any case. Raises as ``claim()`` and the
        line's operations do.
        """
        line_level = as_level(level)
        handle, _ = self._one_shot(
            pin, owner, keep, mask,
            lambda claim: claim.set_direction(Direction.OUTPUT, line_level))
        return handle

    def get_level(self, pin: PinLike, *, owner: str,
                  keep: bool = False) -> Level:
        """Claims pin for owner, reads its line's level and cancels the
        claim again unless keep, as ``set_level()`` does."""
        return self._one_shot(pin, owner, keep, 0, Claim.read)[1]

    def send_amplifier_pulses(self, pin: PinLike, count: int, *,
                              owner: str, keep: bool = False) -> int:
        """Claims pin for owner, sends the amplifier's pulse train of count
        pulses on its line (an input is made an output that drives low
        first) and cancels the claim again unless keep, as ``set_level()``
        does; the claim's handle."""
        _abi.u32(count, "count")
        handle, _ = self._one_shot(pin, owner, keep, 0,
                                   lambda claim: _send_pulses(claim, count))
        return handle

    def claims(self, *, owner: Optional[str] = None,
               pin: Optional[PinLike] = None) -> List[ClaimInfo]:
        """The module's claims listing, newest first, as ``qkgpio.claims()``
        reads it, with the same filters of owner and pin.

        Raises ``OSError`` when the listing cannot be read.
        """
        keep = matching(owner, pin)
        self._check_open()
        return [claim for claim in self._read_listing() if keep(claim)]

    def watch(self, timeout: Optional[float] = None) -> EventStream:
        """The claims' events as they come, as ``qkgpio.watch()`` gives
        them: an ``EventStream``."""
        self._check_open()
        return EventStream(EVENTS_PATH, timeout)

    def wait_free(self, pin: PinLike, timeout: Optional[float] = None
                  ) -> bool:
        """Waits until no claim holds pin and its line is given back, as
        ``qkgpio.wait_free()`` does: True once it is, False when timeout
        seconds passed first."""
        wanted = as_pin(pin)
        self._check_open()
        return wait_until_free(wanted, timeout, self.watch)

    def print(self) -> None:
        """Has the module list its registry to the kernel log."""
        self._ioctl(_abi.PRINT, _abi.pack_u32(0))

    def clear(self) -> None:
        """Drops every claim made through the device (kind 0) that no
        operation is using, and gives back their lines and pin-mux claims;
        kernel callers' claims stay."""
        self._ioctl(_abi.CLEAR, _abi.pack_u32(0))

    def _one_shot(self, pin: PinLike, owner: str, keep: bool, mask: int,
                  act: Callable[[Claim], _Result]) -> Tuple[int, _Result]:
        """act on the claim of pin and owner, then the end of a scope, or
        a detach with keep: the claim's handle and what act gave."""
        claim = self.claim(pin, owner, mask)
        if keep:
            try:
                return claim.handle, act(claim)
            finally:
                claim.detach()
        with claim:
            return claim.handle, act(claim)

    def _hold_channel(self) -> Channel:
        """The open file, for one more user: a new Claim."""
        self._check_open()
        return self._channel.hold()

    def _read_listing(self) -> List[ClaimInfo]:
        return self._channel.read_listing()

    def _standing_handles(self) -> Optional[Set[int]]:
        """The handles of the claims that stand now; None when the listing
        cannot be read."""
        try:
            return {claim.handle for claim in self._read_listing()
                    if not claim.ended}
        except OSError:
            return None

    def _state(self) -> str:
        return "closed" if self.closed else "open"

    def _check_open(self) -> None:
        if self.closed:
            raise ValueError(f"the qkgpio.Device of {self.path!r} is closed")

    def _ioctl(self, command: _abi.Command, record: bytearray) -> int:
        """The bare command: its result, the record updated in place."""
        self._check_open()
        return self._channel.ioctl(command, record)


def _check_handle(handle: int) -> None:
    _abi.u32(handle, "a handle")
    if handle == 0:
        raise ValueError("0 is never a handle")


def _send_pulses(claim: Claim, count: int) -> None:
    if claim.direction() is Direction.INPUT:
        claim.set_direction(Direction.OUTPUT, Level.LOW)
    claim.send_amplifier_pulses(count)


def _owner_bytes(owner: str) -> bytes:
    if not isinstance(owner, str):
        raise TypeError(f"an owner name is text, not {owner!r}")
    raw = _text.to_bytes(owner)
    if len(raw) >= _abi.OWNER_NAME_LEN:
        raise ValueError(f"owner name longer than {_abi.OWNER_NAME_LEN - 1} "
                         f"bytes: {_text.quoted(owner)}")
    if b"\0" in raw:
        raise ValueError(f"owner name holds a NUL byte: {_text.quoted(owner)}")
    return raw
