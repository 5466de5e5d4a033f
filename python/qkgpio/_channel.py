# SPDX-License-Identifier: MIT
"""The open control device, shared by a Device and the Claims made through
it."""

from __future__ import annotations

import errno
import fcntl
import os
import threading
from typing import List

from . import _abi, _board, _errors
from ._claims import ClaimInfo, parse_listing
from ._edges import EdgeSource, file_source


class Channel:
    """One open file of the control device and what its commands need to
    explain a refusal (the module's listing), held by its users: the
    Device that opened it and each active Claim made through it. The file
    closes when the last user lets go, so that a Claim acts after its
    Device was closed, as a C++ Claim keeps its device file open.
    """

    def __init__(self, path: str, fd: int,
                 files: _board.ModuleFiles) -> None:
        self.path = path
        self._fd = fd
        self._files = files
        self._users = 1
        self._lock = threading.Lock()

    def __del__(self) -> None:
        if self._fd >= 0:
            self._close()

    @property
    def closed(self) -> bool:
        """True once the last user let go."""
        return self._users == 0

    def hold(self) -> Channel:
        """One more user; ``ValueError`` once the file is closed."""
        with self._lock:
            if self._users == 0:
                raise ValueError(f"{self.path!r} is closed")
            self._users += 1
        return self

    def let_go(self) -> None:
        """One user less; the last one closes the file."""
        with self._lock:
            if self._users == 0:
                return
            self._users -= 1
            last = self._users == 0
        if last:
            self._close()

    def read_listing(self) -> List[ClaimInfo]:
        """The module's claims listing."""
        return parse_listing(self._files.listing())

    def ioctl(self, command: _abi.Command, record: bytearray) -> int:
        """The bare command: its result, the record updated in place. A
        file that does not know the command (ENOTTY) is not the device."""
        if self.closed:
            raise ValueError(f"{self.path!r} is closed")
        try:
            return self._call(command, record)
        except OSError as failure:
            if failure.errno == errno.ENOTTY:
                raise _errors.not_the_device(self.path, failure) from None
            raise

    def on_handle(self, command: _abi.Command, handle: int,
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
            result = self.ioctl(command, record)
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

    def edge_source(self, fd: int) -> EdgeSource:
        """The file of the edge watch that fd is."""
        return file_source(fd)

    def _call(self, command: _abi.Command, record: bytearray) -> int:
        return fcntl.ioctl(self._fd, command.code, record, True)

    def _close(self) -> None:
        fd, self._fd = self._fd, -1
        if fd >= 0:
            os.close(fd)

    def _handle_failure(self, command: _abi.Command, handle: int,
                        error: int) -> OSError:
        def line_is_input() -> bool:
            record = _abi.pack_value(handle, 0)
            try:
                return self.ioctl(_abi.DIRECTION_GET, record) == 0
            except OSError:
                return False

        return _errors.handle_failure(command, handle, error,
                                      self.read_listing, line_is_input)

