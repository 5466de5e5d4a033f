# SPDX-License-Identifier: MIT
"""The module's files that anyone may read, the listing and the events, and
where ``qkgpio.claims()`` and ``qkgpio.watch()`` read them from: the
board's, or a fake module's while ``qkgpio.testing`` points them there."""

from __future__ import annotations

import contextlib
import errno
import os
from typing import Iterator, Protocol

CLAIMS_PATH = "/proc/driver/qk_gpio/claims"
"""The module's claims listing, which anyone may read."""
EVENTS_PATH = "/proc/driver/qk_gpio/events"
"""The module's events file, which anyone may read."""

# The module returns whole lines, as many as fit; one line takes at most
# 512 bytes.
_READ_SIZE = 65536


class LineSource(Protocol):
    """Where an event stream's lines come from: a file that reads without
    waiting (``BlockingIOError`` while nothing is new) and whose descriptor
    polls readable while something is."""

    def fileno(self) -> int: ...

    def read(self) -> bytes: ...

    def close(self) -> None: ...


class ModuleFiles(Protocol):
    """The listing's text and new open events files, of a module."""

    def listing(self) -> str: ...

    def events_file(self) -> LineSource: ...


class FileSource:
    """An open file of the events file."""

    def __init__(self, fd: int) -> None:
        self._fd = fd

    def fileno(self) -> int:
        return self._fd

    def read(self) -> bytes:
        return os.read(self._fd, _READ_SIZE)

    def close(self) -> None:
        os.close(self._fd)


class BoardFiles:
    """The module's own files under /proc."""

    def listing(self) -> str:
        return read_whole(CLAIMS_PATH)

    def events_file(self) -> LineSource:
        return FileSource(open_file(EVENTS_PATH, os.O_RDONLY | os.O_NONBLOCK))


_current: ModuleFiles = BoardFiles()


def current() -> ModuleFiles:
    """The files that ``qkgpio.claims()`` and ``qkgpio.watch()`` read."""
    return _current


@contextlib.contextmanager
def reading(files: ModuleFiles) -> Iterator[None]:
    """Points ``qkgpio.claims()`` and ``qkgpio.watch()`` at files until the
    block ends, then back at what they read before."""
    global _current
    before, _current = _current, files
    try:
        yield
    finally:
        _current = before


def open_file(path: str, flags: int) -> int:
    """A file of the module's, opened with flags (and O_CLOEXEC). A missing
    file raises ``FileNotFoundError`` with the hint that the module may not
    be loaded."""
    try:
        return os.open(path, flags | os.O_CLOEXEC)
    except FileNotFoundError:
        raise FileNotFoundError(
            errno.ENOENT,
            f"cannot open {path}: is the QkGpio module loaded?") from None


def read_whole(path: str) -> str:
    """A file of the module's, read to its end: each open file of the
    listing gets the listing as it stood at its first read."""
    fd = open_file(path, os.O_RDONLY)
    try:
        chunks = []
        while True:
            chunk = os.read(fd, _READ_SIZE)
            if not chunk:
                break
            chunks.append(chunk)
    finally:
        os.close(fd)
    return b"".join(chunks).decode("ascii", "surrogateescape")
