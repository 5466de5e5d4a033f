"""A standing claim of one line, and the operations on it."""

from __future__ import annotations

from typing import TYPE_CHECKING

from . import _abi
from ._errors import handle_text
from ._line import (Direction, DirectionLike, Level, LevelLike, as_direction,
                    as_level)
from ._pin import Pin

if TYPE_CHECKING:
    from ._device import Device


class Claim:
    """A claim of one line, named by its handle.

    ``Device.claim()`` makes one and ``Device.adopt()`` takes one over.
    Claims outlive the process: nothing cancels this one behind the
    caller's back, not even when the object goes away. Used in a ``with``
    block, it is cancelled at the end of the block (unless it was cancelled
    in it, or another holder ended it first). After ``cancel()`` its
    operations raise ``ValueError``.

    The operations raise ``Refused`` when the module refuses them, and a
    READ or DIRECTION_GET that the module answers with 2 (a failed query)
    raises ``OSError`` with EIO.
    """

    def __init__(self, device: Device, handle: int, pin: Pin,
                 owner: str) -> None:
        self._device = device
        self._handle = handle
        self._pin = pin
        self._owner = owner
        self._cancelled = False

    def __repr__(self) -> str:
        return (f"Claim(handle={handle_text(self._handle)}, "
                f"pin={self._pin.bank_name}, owner={self._owner!r})")

    def __enter__(self) -> Claim:
        return self

    def __exit__(self, *exception: object) -> None:
        if self._cancelled:
            return
        self._cancelled = True
        try:
            self._device._ioctl(_abi.CANCEL_REQUEST,
                                _abi.pack_u32(self._handle))
        except PermissionError:
            # The claim ended already: another holder cancelled it, or
            # the clear command dropped it.
            pass

    @property
    def handle(self) -> int:
        """The claim's handle, by which any process or module names it."""
        return self._handle

    @property
    def pin(self) -> Pin:
        """The claimed pin."""
        return self._pin

    @property
    def owner(self) -> str:
        """The owner name as requested (as listed, for an adopted claim)."""
        return self._owner

    def direction(self) -> Direction:
        """The line's direction."""
        answer = self._on_handle(_abi.DIRECTION_GET)
        return Direction.OUTPUT if answer == 1 else Direction.INPUT

    def set_direction(self, direction: DirectionLike,
                      level: LevelLike = Level.LOW) -> None:
        """Makes the line an input, or an output that drives level."""
        # Byte 0 of the value is the direction, byte 1 an output's level.
        value = int(as_direction(direction)) | int(as_level(level)) << 8
        self._on_handle(_abi.DIRECTION_SET, value)

    def read(self) -> Level:
        """The line's raw level."""
        return Level.HIGH if self._on_handle(_abi.READ) == 1 else Level.LOW

    def write(self, level: LevelLike) -> None:
        """Drives the line, which must be an output, to level."""
        self._on_handle(_abi.WRITE, int(as_level(level)))

    def send_amplifier_pulses(self, count: int) -> None:
        """Selects the audio amplifier's mode by a counted pulse train on
        the line, which must be an output: 0 only drives it low; 1 to 4
        drive it low for 2 to 2.5 ms, then send that many pulses and leave
        it high; above 4 sends 4."""
        self._on_handle(_abi.WRITE_AUDIO_AMPLIFIER,
                        _abi.u32(count, "count"))

    def read_group(self) -> int:
        """The group read of the claim's group (refused in gpiolib mode)."""
        return self._on_handle(_abi.GROUP_READ)

    def write_group(self, value: int) -> None:
        """The group write of the claim's group (refused in gpiolib mode)."""
        self._on_handle(_abi.GROUP_WRITE, _abi.u32(value, "value"))

    def cancel(self) -> None:
        """Ends the claim now, for every holder: its line and pin-mux claim
        are given back at once, or when an operation that holds it ends.
        Raises ``Refused`` when no claim has the handle any more."""
        self._check_standing()
        self._cancelled = True
        self._device._on_handle(_abi.CANCEL_REQUEST, self._handle)

    def _check_standing(self) -> None:
        if self._cancelled:
            raise ValueError(
                f"the claim {handle_text(self._handle)} was cancelled")

    def _on_handle(self, command: _abi.Command, value: int = 0) -> int:
        self._check_standing()
        return self._device._on_handle(command, self._handle, value)
