# SPDX-License-Identifier: MIT
"""Refusals of the module, told apart and explained with the claims listing.

The module answers EPERM for most of what it refuses and logs the reason
to the kernel log only; the listing tells what stood in the way.
"""

from __future__ import annotations

import enum
import errno
from typing import Callable, List, Optional, Tuple

from . import _abi
from ._claims import ClaimInfo
from ._pin import Pin
from ._text import quoted

ReadListing = Callable[[], List[ClaimInfo]]

_COMMAND_NAMES = {
    _abi.CANCEL_REQUEST: "cancel",
    _abi.DIRECTION_GET: "direction query",
    _abi.DIRECTION_SET: "direction change",
    _abi.READ: "read",
    _abi.WRITE: "write",
    _abi.WRITE_AUDIO_AMPLIFIER: "amplifier pulse train",
}


class Reason(enum.Enum):
    """What stood in the way of a refused call."""

    PIN_HELD = "pin held"
    """Another owner's claim holds the pin."""
    NO_SUCH_CLAIM = "no such claim"
    """No claim has the handle (never made, cancelled, or cleared)."""
    LINE_IS_INPUT = "line is input"
    """Writing or pulsing needs an output; the line is an input."""
    PIN_MUX_REFUSED = "pin-mux refused"
    """No claim holds the pin, yet the request was refused: the pin-mux
    module refused it, or the line is held outside QkGpio."""
    GROUP_ACCESS_REFUSED = "group access refused"
    """Group reads and writes are refused in gpiolib mode."""
    MODULE_FAILURE = "module failure"
    """The claim stands and the line allows the call, yet it was refused."""
    REFUSED = "refused"
    """The listing could not be read, so it cannot say why."""
    LINE_IS_OUTPUT = "line is output"
    """Edges are watched on an input only; the line is an output."""
    NO_INTERRUPT = "no interrupt"
    """The line's controller gives no interrupt for it: no edge events."""
    TOO_MANY_WATCHES = "too many watches"
    """The claim has as many edge watches as it may have (16)."""
    BIAS_NOT_SUPPORTED = "bias not supported"
    """The line's controller cannot set the bias asked for."""
    INVALID_SETTINGS = "invalid settings"
    """The module refused the settings of an edge watch or a bias."""
    UNKNOWN_COMMAND = "unknown command"
    """The module does not know the command: it is older than it."""
    DEBOUNCE_IN_USE = "debounce in use"
    """The line is watched with another debounce period: the watches of
    a line share one."""


class Refused(OSError):
    """The module refused a call (``errno`` EPERM; for an edge watch or a
    bias change, the module's own errno: EINVAL, ENOENT, EBUSY, ENXIO,
    ENOSPC, EOPNOTSUPP or EFAULT).

    An ``OSError``, and not a ``PermissionError``: ``except
    PermissionError`` catches the missing permission to open the device
    (EACCES, a user outside the group ``gpio``), not a refusal.

    The message explains what the claims listing showed, e.g. "GPIO3_B5 is
    held by 'audio' (handle 0x1)"; ``reason`` tells the cases apart, and
    ``holder`` is the claim that the message names (for ``PIN_HELD``, the
    claim that holds the pin), or None.
    """

    reason: Reason
    holder: Optional[ClaimInfo]

    def __init__(self, explanation: str, reason: Reason,
                 holder: Optional[ClaimInfo] = None,
                 error: int = errno.EPERM) -> None:
        super().__init__(error, explanation)
        self.reason = reason
        self.holder = holder

    def __reduce__(self) -> Tuple[type, Tuple[str, Reason,
                                              Optional[ClaimInfo], int]]:
        # OSError's own would call this constructor with errno and text.
        return type(self), (str(self.strerror), self.reason, self.holder,
                            int(self.errno))


def handle_text(handle: int) -> str:
    """A handle as the module's log and listing write it: ``0x1F``."""
    return f"0x{handle:X}"


def request_refusal(pin: Pin, read_listing: ReadListing) -> Refused:
    """Why a request of pin was refused, as the listing read now tells."""
    name = pin.bank_name
    try:
        listing = read_listing()
    except (OSError, ValueError) as unreadable:
        return Refused(f"cannot claim {name} ({unreadable})", Reason.REFUSED)
    for claim in listing:
        if claim.pin != pin:
            continue
        if claim.ended:
            return Refused(
                f"{name} is held by the cancelled claim "
                f"{handle_text(claim.handle)} of {quoted(claim.owner)} "
                "until its operation ends", Reason.PIN_HELD, claim)
        return Refused(f"{name} is held by {quoted(claim.owner)} (handle "
                       f"{handle_text(claim.handle)})", Reason.PIN_HELD,
                       claim)
    return Refused(f"no claim holds {name}: the pin-mux module refused it, "
                   "or its line is held outside QkGpio",
                   Reason.PIN_MUX_REFUSED)


def handle_failure(command: _abi.Command, handle: int, error: int,
                   read_listing: ReadListing,
                   line_is_input: Callable[[], bool]) -> OSError:
    """Why a command on handle failed with error: EPERM (a refusal) or EIO
    (the module's answer 2 to READ or DIRECTION_GET). A handle that no
    claim has is a Refused with ``Reason.NO_SUCH_CLAIM`` whatever the
    command; a failed query of a standing claim an OSError with EIO."""
    reason, explanation, claim = _handle_reason(command, handle, error,
                                                read_listing, line_is_input)
    if error == errno.EPERM or reason is Reason.NO_SUCH_CLAIM:
        return Refused(explanation, reason, claim)
    return OSError(error, explanation)


def not_the_device(path: str, failure: OSError) -> OSError:
    """The failure of a command that the file does not know (ENOTTY): the
    file is not QkGpio's control device. A failure of the system, not a
    refusal."""
    return OSError(failure.errno, f"{path} is not QkGpio's control device "
                   f"({failure.strerror})")


def _handle_reason(command: _abi.Command, handle: int, error: int,
                   read_listing: ReadListing,
                   line_is_input: Callable[[], bool]
                   ) -> Tuple[Reason, str, Optional[ClaimInfo]]:
    if command in (_abi.GROUP_READ, _abi.GROUP_WRITE):
        return (Reason.GROUP_ACCESS_REFUSED,
                "group reads and writes are refused in gpiolib mode", None)
    what = _COMMAND_NAMES.get(command, "command " + handle_text(command.code))
    try:
        listing = read_listing()
    except (OSError, ValueError) as unreadable:
        verdict = "refused" if error == errno.EPERM else "failed"
        return (Reason.REFUSED, f"{what} of handle {handle_text(handle)} "
                f"{verdict} ({unreadable})", None)
    claim = next((c for c in listing if c.handle == handle), None)
    if claim is None:
        return (Reason.NO_SUCH_CLAIM,
                f"no claim has handle {handle_text(handle)}", None)
    name = claim.bank_pin
    if claim.ended:
        return (Reason.NO_SUCH_CLAIM, f"the claim {handle_text(handle)} of "
                f"{name} was cancelled", claim)
    if (command in (_abi.WRITE, _abi.WRITE_AUDIO_AMPLIFIER)
            and line_is_input()):
        return Reason.LINE_IS_INPUT, f"{name} is an input", claim
    return (Reason.MODULE_FAILURE, f"the module could not serve the {what} "
            f"of {name} (handle {handle_text(handle)})", claim)
