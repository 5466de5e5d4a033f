# SPDX-License-Identifier: MIT
"""The one owner of an open file descriptor."""

from __future__ import annotations

import os
from typing import TypeVar

_Self = TypeVar("_Self", bound="FileOwner")


class FileOwner:
    """Owns one open file descriptor and closes it once: at ``close()``,
    at the end of a ``with`` block, or when the object goes."""

    _fd = -1

    def __enter__(self: _Self) -> _Self:
        return self

    def __exit__(self, *exception: object) -> None:
        self.close()

    def __del__(self) -> None:
        self.close()

    @property
    def closed(self) -> bool:
        """True once the file is closed."""
        return self._fd < 0

    def close(self) -> None:
        """Closes the file; a second close does nothing."""
        if self._fd >= 0:
            fd, self._fd = self._fd, -1
            os.close(fd)
