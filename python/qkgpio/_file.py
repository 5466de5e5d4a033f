# SPDX-License-Identifier: MIT
"""Objects that close once, and the one owner of an open file descriptor."""

from __future__ import annotations

import os
from typing import TypeVar

_Self = TypeVar("_Self", bound="Closing")


class Closing:
    """Closes at ``close()``, at the end of a ``with`` block, or when the
    object goes; ``close()`` must allow a second call."""

    def __enter__(self: _Self) -> _Self:
        return self

    def __exit__(self, *exception: object) -> None:
        self.close()

    def __del__(self) -> None:
        self.close()

    def close(self) -> None:
        """Closes; a second close does nothing."""


class FileOwner(Closing):
    """Owns one open file descriptor and closes it once."""

    _fd = -1

    @property
    def closed(self) -> bool:
        """True once the file is closed."""
        return self._fd < 0

    def close(self) -> None:
        """Closes the file; a second close does nothing."""
        if self._fd >= 0:
            fd, self._fd = self._fd, -1
            os.close(fd)
