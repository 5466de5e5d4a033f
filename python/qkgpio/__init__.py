# SPDX-License-Identifier: MIT
"""QkGpio from Python: claim and drive the board's GPIO lines.

QkGpio arbitrates the board's 160 GPIO lines (5 groups of 32) between
kernel modules and processes through the device ``/dev/qk_gpio``. A claim
names a pin and an owner, gets a handle, and stands until someone cancels
it: it outlives the process that made it, and a second request of the
pin by the same owner shares it.

Example::

    import qkgpio

    with qkgpio.Device() as device:
        with device.claim("GPIO3_B5", "audio") as amp:
            amp.set_direction(qkgpio.Direction.OUTPUT, qkgpio.Level.LOW)
            amp.send_amplifier_pulses(3)
            print(amp.read())                # high
    for claim in qkgpio.claims():
        print(claim.handle, claim.pin, claim.owner)

    with qkgpio.Device() as device:       # one call by pin and owner
        device.set_level("GPIO3_B5", "high", owner="audio")

Pins are ``Pin(group, num)``, text (the line name "GPIO3_13", the mux
name "GPIO3_B5", "3:13", "109") or a global line number (109). The end of
a ``with`` block cancels a claim that the request made or that
``adopt()`` took over, and leaves standing one that the request joined.
``claims()``, ``watch()`` and ``wait_free()`` read the module's listing
and events, which anyone may read, without the device; ``watch()`` gives
an ``EventStream`` that ``select`` and asyncio can wait on.

``claim.edges()`` gives the edge events of a claimed input line, an
``EdgeStream`` (iterable, a context manager, ``fileno()`` for
``select`` and asyncio), and ``claim.set_bias()`` sets its pull-up or
pull-down.

A refusal raises ``Refused`` (an OSError with EPERM, not a
PermissionError) that says what stood in the way; other failures raise
``OSError``; a wrong type ``TypeError`` and a wrong value ``ValueError``.
``qkgpio.testing`` has a fake module with the module's rules, for testing
scripts without a board.
Standard library only; Python 3.9 and later.
"""

from ._claim import Claim
from ._claims import ClaimEvent, ClaimInfo, EventKind, claims
from ._device import Device
from ._edges import Bias, Debounce, Edge, EdgeEvent, EdgeKind, EdgeStream
from ._errors import Reason, Refused
from ._line import Direction, Level
from ._pin import Pin
from ._version import version as _version
from ._wait import wait_free
from ._watch import EventStream, watch

__version__ = _version()

__all__ = [
    "Bias", "Claim", "ClaimEvent", "ClaimInfo", "Debounce", "Device",
    "Direction", "Edge", "EdgeEvent", "EdgeKind", "EdgeStream", "EventKind",
    "EventStream", "Level", "Pin", "Reason", "Refused", "__version__",
    "claims", "wait_free", "watch",
]

# The public classes and functions are documented, shown and pickled as
# qkgpio's own.
for _public in (Claim, ClaimEvent, ClaimInfo, Device, Direction, EventKind,
                EventStream, Level, Pin, Reason, Refused, claims, wait_free,
                watch, Bias, Debounce, Edge, EdgeEvent, EdgeKind, EdgeStream):
    _public.__module__ = __name__
del _public
