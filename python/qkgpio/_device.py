# SPDX-License-Identifier: MIT
"""The open control device."""

from __future__ import annotations

import errno
import fcntl
import os
from typing import List, Optional, Set, Union

from . import _abi, _errors, _text
from ._claim import Claim
from ._claims import CLAIMS_PATH, ClaimInfo, claims
from ._edges import EdgeSource, file_source
from ._errors import Reason, Refused, handle_text
from ._file import FileOwner
from ._pin import PinLike, as_pin
from ._watch import EVENTS_PATH, EventStream

DEFAULT_PATH = "/dev/qk_gpio"


class Device(FileOwner):
    """An open file of the control device, by default ``/dev/qk_gpio``.

    ``claim()`` makes a claim and ``adopt()`` takes over a standing one by
    its handle; the line operations are the ``Claim``'s. ``claims()`` reads
    the module's listing, ``watch()`` its events (as ``qkgpio.claims()``
    and ``qkgpio.watch()`` do without a device). Used in a ``with`` block
    it closes the file at the end; closing cancels no claim, since claims
    outlive the process by design. A refusal raises ``Refused``; other
    failures raise ``OSError`` with the errno (ENOTTY for a file that is
    not the control device). ``path`` is the path it was opened by.
    """

    def __init__(self, path: Union[str, os.PathLike[str]] = DEFAULT_PATH) -> None:
        self.path = os.fspath(path)
        self._fd = os.open(self.path, os.O_RDWR | os.O_CLOEXEC)

    def __repr__(self) -> str:
        state = "closed" if self.closed else f"fd {self._fd}"
        return f"<qkgpio.Device {self.path!r}, {state}>"

    def close(self) -> None:
        """Closes the device's file (a second close does nothing); the
        Claims made through it cannot be used after this."""
        super().close()

    def claim(self, pin: PinLike, owner: str, mask: int = 0) -> Claim:
        """Claims pin for owner, with the pin-mux control mask, and returns
        the Claim.

        pin is a ``Pin``, any text that ``Pin.parse`` takes, or a global
        line number 0 to 159 (``109`` is GPIO3_B5); owner is at most 15
        bytes (in UTF-8). A claim of the same pin and owner (letter case
        ignored) that stands already is shared: it gets the same handle,
        and the Claim is ``joined``, so that the end of a ``with`` block
        leaves it standing. Raises ``Refused`` when the pin is held by
        another owner (``holder`` names that claim) or the pin-mux module
        refused it, ``ValueError`` or ``TypeError`` for a bad pin, owner or
        mask, ``OSError`` with ENOMEM when the module ran out of memory.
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
                              f"for the claim of {pin.bank_name}") from None
            raise
        handle = _abi.request_handle(record)
        joined = standing is None or handle in standing
        return Claim(self, handle, pin, owner, joined)

    def adopt(self, handle: int) -> Claim:
        """Takes over the standing claim of handle, made by anyone (another
        process, a kernel caller), with its pin and owner from the listing.
        Makes no request; the Claim is ``joined``. Raises ``Refused``
        (``Reason.NO_SUCH_CLAIM``) when the listing has no claim of
        handle."""
        _abi.u32(handle, "handle")
        for info in self.claims():
            if info.handle == handle and not info.ended:
                return Claim(self, handle, info.pin, info.owner, True)
        raise Refused(f"no claim has handle {handle_text(handle)}",
                      Reason.NO_SUCH_CLAIM)

    def claims(self) -> List[ClaimInfo]:
        """The module's claims listing, newest first, as ``qkgpio.claims()``
        reads it.

        Raises ``OSError`` when the listing cannot be read.
        """
        self._check_open()
        return self._read_listing()

    def watch(self, timeout: Optional[float] = None) -> EventStream:
        """The claims' events as they come, as ``qkgpio.watch()`` gives
        them: an ``EventStream``."""
        self._check_open()
        return EventStream(EVENTS_PATH, timeout)

    def print(self) -> None:
        """Has the module list its registry to the kernel log."""
        self._ioctl(_abi.PRINT, _abi.pack_u32(0))

    def clear(self) -> None:
        """Drops every claim made through the device (kind 0) that no
        operation is using, and gives back their lines and pin-mux claims;
        kernel callers' claims stay."""
        self._ioctl(_abi.CLEAR, _abi.pack_u32(0))

    def _read_listing(self) -> List[ClaimInfo]:
        return claims(CLAIMS_PATH)

    def _edge_source(self, fd: int) -> EdgeSource:
        """The file of the edge watch that fd is."""
        return file_source(fd)

    def _standing_handles(self) -> Optional[Set[int]]:
        """The handles of the claims that stand now; None when the listing
        cannot be read."""
        try:
            return {claim.handle for claim in self._read_listing()
                    if not claim.ended}
        except OSError:
            return None

    def _check_open(self) -> None:
        if self.closed:
            raise ValueError(f"the qkgpio.Device of {self.path!r} is closed")

    def _ioctl(self, command: _abi.Command, record: bytearray) -> int:
        """The bare command: its result, the record updated in place. A
        file that does not know the command (ENOTTY) is not the device."""
        self._check_open()
        try:
            return fcntl.ioctl(self._fd, command.code, record, True)
        except OSError as failure:
            if failure.errno == errno.ENOTTY:
                raise _errors.not_the_device(self.path, failure) from None
            raise

    def _on_handle(self, command: _abi.Command, handle: int,
                   value: int = 0) -> int:
        """A command on a claim: the value it answers (0 for the commands
        that answer none). A refusal raises Refused, and so does the answer
        2 of READ or DIRECTION_GET for a handle no claim has; for a
        standing claim that answer raises OSError(EIO). The listing
        explains each."""
        if command is _abi.CANCEL_REQUEST:
            record = _abi.pack_u32(handle)
        else:
            record = _abi.pack_value(handle, value)
        try:
            result = self._ioctl(command, record)
        except OSError as failure:
            if failure.errno != errno.EPERM:
                raise
            raise self._handle_failure(command, handle, errno.EPERM) from None
        if command in (_abi.READ, _abi.DIRECTION_GET):
            if result == _abi.QUERY_FAILED:
                raise self._handle_failure(command, handle, errno.EIO)
            return result
        if command.reads_back:
            return _abi.value_of(record)
        return 0

    def _handle_failure(self, command: _abi.Command, handle: int,
                        error: int) -> OSError:
        def line_is_input() -> bool:
            record = _abi.pack_value(handle, 0)
            try:
                return self._ioctl(_abi.DIRECTION_GET, record) == 0
            except OSError:
                return False

        return _errors.handle_failure(command, handle, error,
                                      self._read_listing, line_is_input)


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
