# SPDX-License-Identifier: MIT
"""Waiting until a pin is free, by the claims' events."""

from __future__ import annotations

import select
import time
from typing import Callable, Optional, Set

from ._claims import EventKind
from ._pin import Pin, PinLike, as_pin
from ._watch import EventStream, check_timeout, watch

# A claim's records that leave its line requested: made, or standing when
# the watch began. "forgotten" drops a claim with its line still requested,
# so that line stays taken.
_TAKES_LINE = frozenset((EventKind.PRESENT, EventKind.CLAIMED))


def wait_free(pin: PinLike, timeout: Optional[float] = None) -> bool:
    """Waits until no claim holds pin and its line is given back: True once
    that is so (at once when it is so now), False when timeout seconds
    passed first; without timeout it waits as long as it takes. Reads the
    module's events, which anyone may read, as ``watch()`` does (also the
    fake module's that ``qkgpio.testing`` points it at), and opens no
    device. A claim that the module forgot with its line still requested
    keeps the line taken. Raises ``TypeError`` or ``ValueError`` for a bad
    pin or timeout, ``OSError`` when the events cannot be read."""
    return wait_until_free(as_pin(pin), timeout, watch)


def wait_until_free(pin: Pin, timeout: Optional[float],
                    open_stream: Callable[[], EventStream]) -> bool:
    """Waits until no claim holds pin and its line is given back: True once
    that is so (at once when it is so now), False when timeout seconds
    passed first (None: no end). Watches the events of open_stream();
    after a "lost" record it watches anew, from the claims that stand."""
    check_timeout(timeout)
    deadline = None if timeout is None else time.monotonic() + timeout
    while True:
        with open_stream() as stream:
            verdict = _watch_pin(stream, pin, deadline)
        if verdict is not None:
            return verdict


def _watch_pin(stream: EventStream, pin: Pin,
               deadline: Optional[float]) -> Optional[bool]:
    """True once the pin is free, False at the deadline, None after a
    "lost" record."""
    holding: Set[int] = set()
    poll = select.poll()
    poll.register(stream.fileno(), select.POLLIN)
    while True:
        for event in stream.read_events():
            if event.kind is EventKind.LOST:
                return None
            if event.claim is None or event.claim.pin != pin:
                continue
            if event.kind in _TAKES_LINE:
                holding.add(event.claim.handle)
            elif event.frees_line:
                holding.discard(event.claim.handle)
        if stream.synced and not holding:
            return True
        if deadline is None:
            poll.poll()
            continue
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        poll.poll(left * 1000)
