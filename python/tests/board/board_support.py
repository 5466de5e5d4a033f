# SPDX-License-Identifier: MIT
"""The emulated board's own interfaces, as the package's board tests use
them: the GPIO controller, the gpio trace events, QkDemux's log and the
test module that calls QkGpio's exports as a kernel module does."""

from __future__ import annotations

import asyncio
import os
import re
import unittest
from pathlib import Path
from typing import List, Tuple

import qkgpio

DEBUGFS = Path("/sys/kernel/debug")
TRACEFS = Path("/sys/kernel/tracing")
_GPIO_SET = re.compile(r"gpio_value: ([0-9]+) set (-?[0-9]+)$")


def line_state(line: int) -> Tuple[str, int]:
    """The controller's direction ("in" or "out") and level of a line."""
    for entry in (DEBUGFS / "qkboard-gpio/state").read_text().splitlines():
        number, direction, level = entry.split()
        if int(number) == line:
            return direction, int(level)
    raise LookupError(f"the controller has no line {line}")


def pull(line: int, level: int) -> None:
    """What an input line reads from now on."""
    (DEBUGFS / "qkboard-gpio/pull").write_text(f"{line} {int(level)}\n")


def fail_line(line: int, error: int) -> None:
    """The GPIO library's get and direction calls of a line fail with
    -error from now on; 0 makes them work again."""
    (DEBUGFS / "qkboard-gpio/fail").write_text(f"{line} {error}\n")


def requested_label(line: int) -> str:
    """The label under which the GPIO library has the line requested, or
    "" when it is free."""
    pattern = re.compile(rf"^ gpio-{line}\s+\(\S*\s*\|(\S+)\s*\)")
    for entry in (DEBUGFS / "gpio").read_text().splitlines():
        match = pattern.match(entry)
        if match:
            return match[1]
    return ""


def qkdemux_log() -> List[str]:
    """QkDemux's log since it was last cleared, oldest first."""
    return (DEBUGFS / "qkdemux/log").read_text().splitlines()


def clear_qkdemux_log() -> None:
    (DEBUGFS / "qkdemux/log").write_text("clear\n")


def qkdemux_refuse(setting: str) -> None:
    """QkDemux's refusals: "pin GPIO3_B5 5", "none", ..."""
    (DEBUGFS / "qkdemux/refuse").write_text(setting + "\n")


def kernel_call(command: str) -> str:
    """A call of QkGpio's exports through the test module qkgpio_kapi,
    e.g. "request 2 7 kdriver 0 5"; its answer, "result=0 handle=0x5"."""
    call = DEBUGFS / "qkgpio-kapi/call"
    call.write_text(command + "\n")
    return call.read_text().strip()


class GpioTrace:
    """The gpio trace events, on from entering to leaving the block."""

    def __enter__(self) -> GpioTrace:
        (TRACEFS / "events/gpio/enable").write_text("1")
        (TRACEFS / "trace").write_text("")
        return self

    def __exit__(self, *exception: object) -> None:
        (TRACEFS / "events/gpio/enable").write_text("0")
        (TRACEFS / "trace").write_text("")

    def levels_set(self, line: int) -> List[int]:
        """The levels set on a line so far, in order."""
        levels: List[int] = []
        for entry in (TRACEFS / "trace").read_text().splitlines():
            match = _GPIO_SET.search(entry)
            if match and int(match[1]) == line:
                levels.append(int(match[2]))
        return levels


class BoardTest(unittest.TestCase):
    """A test with the device open and every claim of the device's dropped
    before and after it."""

    def setUp(self) -> None:
        self.device = qkgpio.Device()
        self.addCleanup(self.device.close)
        self.device.clear()
        self.addCleanup(self.device.clear)
        clear_qkdemux_log()


def kernel_request(group: int, num: int, owner: str, kind: int) -> int:
    """A claim made by a kernel caller (QkGpioApi_request); its handle."""
    answer = kernel_call(f"request {group} {num} {owner} 0 {kind}")
    result, handle = answer.split()
    if result != "result=0":
        raise AssertionError(f"the kernel caller's request failed: {answer}")
    return int(handle.partition("=")[2], 16)


class KernelLog:
    """The kernel log's records from the moment the object is made."""

    def __init__(self) -> None:
        self._fd = os.open("/dev/kmsg", os.O_RDONLY | os.O_NONBLOCK)
        os.lseek(self._fd, 0, os.SEEK_END)

    def close(self) -> None:
        os.close(self._fd)

    def messages(self) -> List[str]:
        """The messages logged since, or since the last call."""
        messages: List[str] = []
        while True:
            try:
                record = os.read(self._fd, 8192).decode(errors="replace")
            except BlockingIOError:
                return messages
            messages.append(record.partition(";")[2].split("\n", 1)[0])


class _PipeEnd:
    """One end of a pipe, as much of a socket as asyncio's wake-up uses."""

    def __init__(self, fd: int) -> None:
        self._fd = fd

    def fileno(self) -> int:
        return self._fd

    def setblocking(self, blocking: bool) -> None:
        os.set_blocking(self._fd, blocking)

    def recv(self, size: int) -> bytes:
        return os.read(self._fd, size)

    def send(self, data: bytes) -> int:
        return os.write(self._fd, data)

    def close(self) -> None:
        os.close(self._fd)


class PipeEventLoop(asyncio.SelectorEventLoop):
    """asyncio's event loop, woken through a pipe: the board's kernel has no
    sockets (socketpair() fails with ENOSYS), and the loop's own wake-up is
    a socket pair. Everything else is the standard loop."""

    def _make_self_pipe(self) -> None:
        read, write = os.pipe2(os.O_NONBLOCK | os.O_CLOEXEC)
        self._ssock, self._csock = _PipeEnd(read), _PipeEnd(write)
        self._internal_fds += 1
        self._add_reader(read, self._read_from_self)
