# SPDX-License-Identifier: MIT
"""A standing claim of one line, and the operations on it.

A Claim acts through the device's open file that it holds; it needs the
Device only to take that file at its making."""

from __future__ import annotations

from typing import TYPE_CHECKING, Optional

from . import _abi, _edges
from ._edges import BiasLike, EdgeLike, EdgeStream
from ._errors import Reason, Refused, handle_text
from ._line import (Direction, DirectionLike, Level, LevelLike, as_direction,
                    as_level)
from ._pin import Pin

if TYPE_CHECKING:
    from ._channel import Channel
    from ._device import Device


class Claim:
    """A claim of one line, named by its handle.

    ``Device.claim()`` makes one, or joins the claim of the same pin and
    owner that stands already; ``Device.adopt()`` takes one over. Claims
    outlive the process: nothing cancels this one behind the caller's
    back, not even when the object goes away.

    The end of a ``with`` block cancels the claim only when the request
    made it (``joined`` is False). A claim that stood before the request,
    which the request joined, stays standing for its other holders (a
    daemon, the tool's ``request``), and so does an adopted one. The rule
    is the same in the C++ library and the tool (docs/abi.md, "The
    bindings: one rule for the end of a scope"). ``cancel()`` ends the claim for every holder, joined
    or not; ``detach()`` lets go of it without cancelling.

    After a cancel or a detach the object is inactive and its operations
    raise ``ValueError``. A cancel that fails raises and leaves the object
    active, so that it can be tried again.

    The operations raise ``Refused`` when the module refuses them; a
    handle that no claim has any more (cancelled by another holder,
    cleared) gives ``Refused`` with ``Reason.NO_SUCH_CLAIM`` from every
    operation. A READ or DIRECTION_GET of a standing claim that the
    module answers with 2 (the GPIO library failed) raises ``OSError``
    with EIO.
    """

    _channel: Optional[Channel] = None

    def __init__(self, device: Device, handle: int, pin: Pin, owner: str,
                 joined: bool = False) -> None:
        self._channel = device._hold_channel()
        self._handle = handle
        self._pin = pin
        self._owner = owner
        self._joined = joined
        self._cancelled = False
        self._detached = False

    def __repr__(self) -> str:
        state = ("cancelled" if self._cancelled
                 else "detached" if self._detached else "")
        joined = ", joined" if self._joined else ""
        return (f"Claim(handle={handle_text(self._handle)}, "
                f"pin={self._pin.bank_name}, owner={self._owner!r}{joined})"
                + (f" {state}" if state else ""))

    def __del__(self) -> None:
        self._let_go()

    def __enter__(self) -> Claim:
        return self

    def __exit__(self, *exception: object) -> None:
        if not self._active():
            return
        if self._joined:
            self.detach()
            return
        try:
            self.cancel()
        except Refused as refusal:
            if refusal.reason is not Reason.NO_SUCH_CLAIM:
                raise
            # The claim ended already: another holder cancelled it, or
            # the clear command dropped it.
            self._cancelled = True
            self._let_go()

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

    @property
    def joined(self) -> bool:
        """True when the claim stood before this object's request (the
        request shared it: same pin and owner); such a claim stays at the
        end of a ``with`` block. Told by the claims listing read just
        before the request; when the listing could not be read, the claim
        counts as joined. False for an adopted claim."""
        return self._joined

    @property
    def cancelled(self) -> bool:
        """True once ``cancel()`` succeeded, or the end of a ``with`` block
        cancelled the claim (or found it ended already)."""
        return self._cancelled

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

    def edges(self, edge: EdgeLike = "both", debounce: float = 0.0,
              queue_size: int = 64,
              timeout: Optional[float] = None) -> EdgeStream:
        """The edge events of the line, which must be an input, until the
        claim ends: an ``EdgeStream``.

        edge is "rising", "falling" or "both" (an ``Edge``); a level must
        hold debounce seconds (at most 1) to count; the watch keeps
        queue_size events (1 to 1024) and drops the oldest when full
        (``EdgeEvent.lost`` counts them). With a timeout, iterating ends
        after that many seconds without an event. Raises ``ValueError``
        for settings out of range, ``Refused`` when the module refuses:
        ``Reason.LINE_IS_OUTPUT``, ``NO_INTERRUPT`` (the controller gives
        no interrupt for the line), ``TOO_MANY_WATCHES`` (16 stand on the
        claim), ``DEBOUNCE_IN_USE`` (the watches of a line share one
        debounce period, and another was asked), ``NO_SUCH_CLAIM``.
        """
        self._check_active()
        assert self._channel is not None
        return _edges.open_watch(self._channel, self._handle, edge, debounce,
                                 queue_size, timeout)

    def set_bias(self, bias: BiasLike) -> None:
        """Sets the line's bias: "pull-up", "pull-down", "disabled" or
        "as-is" (a ``Bias``). Raises ``Refused`` with
        ``Reason.BIAS_NOT_SUPPORTED`` (errno EOPNOTSUPP) when the line's
        controller cannot; the line is then left as it was."""
        self._check_active()
        assert self._channel is not None
        _edges.set_bias(self._channel, self._handle, bias)

    def cancel(self) -> None:
        """Ends the claim now, for every holder, whether this object made
        it or joined it: its line and pin-mux claim are given back at once,
        or when an operation that holds it ends. The object is inactive
        afterwards. Raises ``Refused`` (``Reason.NO_SUCH_CLAIM``) when no
        claim has the handle any more, ``OSError`` when the command fails;
        the object then stays active."""
        self._on_handle(_abi.CANCEL_REQUEST)
        self._cancelled = True
        self._let_go()

    def detach(self) -> int:
        """Lets go of the claim without cancelling it: it stands for its
        other holders, or until someone cancels its handle, which is
        returned. The object is inactive afterwards."""
        self._check_active()
        self._detached = True
        self._let_go()
        return self._handle

    def _active(self) -> bool:
        return not (self._cancelled or self._detached)

    def _check_active(self) -> None:
        if self._cancelled:
            raise ValueError(
                f"the claim {handle_text(self._handle)} was cancelled")
        if self._detached:
            raise ValueError(
                f"the claim {handle_text(self._handle)} was detached")

    def _let_go(self) -> None:
        """Gives the device's file back: the Claim no longer acts."""
        channel, self._channel = self._channel, None
        if channel is not None:
            channel.let_go()

    def _on_handle(self, command: _abi.Command, value: int = 0) -> int:
        self._check_active()
        assert self._channel is not None
        return self._channel.on_handle(command, self._handle, value)
