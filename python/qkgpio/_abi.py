# SPDX-License-Identifier: MIT
"""The device's records and command codes, all made from one table.

Each record is a little-endian C struct without padding; each command
code is the kernel's ``_IOW``/``_IOWR`` value of its number and of its
record's size, as ``include/uapi/qk_gpio.h`` makes it. A host test compiles
that header and compares every size, offset, code and constant here.
"""

from __future__ import annotations

import struct
from typing import List, NamedTuple, Tuple

from ._text import shown


class Record(NamedTuple):
    """A record of the device: its C type and its fields in order."""

    c_type: str
    fields: Tuple[Tuple[str, str], ...]
    """(C field name, ``struct`` format) pairs; empty for a bare integer."""
    bare_format: str = ""
    """The ``struct`` format of a record that is one bare integer."""

    @property
    def format(self) -> str:
        """The record's ``struct`` format, little-endian."""
        if not self.fields:
            return "<" + self.bare_format
        return "<" + "".join(kind for _, kind in self.fields)

    @property
    def size(self) -> int:
        """The record's size in bytes."""
        return struct.calcsize(self.format)

    def offset(self, field: str) -> int:
        """The offset of a field in bytes."""
        kinds: List[str] = []
        for name, kind in self.fields:
            if name == field:
                return struct.calcsize("<" + "".join(kinds))
            kinds.append(kind)
        raise KeyError(field)


REQUEST_INFO = Record("struct GpioRequestInfo", (
    ("handle", "I"),
    ("group", "I"),
    ("num", "I"),
    ("aOwnerName", "16s"),
    ("DemuxCtrlMask", "I"),
))
VALUE_INFO = Record("struct GpioValueInfo", (
    ("handle", "I"),
    ("value", "I"),
))
U32 = Record("__u32", (), "I")
WATCH_REQUEST = Record("struct GpioWatchRequest", (
    ("handle", "I"),
    ("flags", "I"),
    ("debounce_us", "I"),
    ("queue_size", "I"),
    ("fd", "i"),
    ("debounce", "I"),
    ("reserved", "2I"),
))
EDGE_EVENT = Record("struct GpioEdgeEvent", (
    ("timestamp_ns", "Q"),
    ("kind", "I"),
    ("seqno", "I"),
    ("line_seqno", "I"),
    ("handle", "I"),
    ("reserved", "2I"),
))

RECORDS = (REQUEST_INFO, VALUE_INFO, U32, WATCH_REQUEST, EDGE_EVENT)

# The ioctl number's fields, as the kernel's generic ioctl.h lays them out.
_IOC_WRITE = 1
_IOC_READ = 2
_IOC_NRSHIFT = 0
_IOC_TYPESHIFT = 8
_IOC_SIZESHIFT = 16
_IOC_DIRSHIFT = 30
IOC_TYPE = ord("G")


class Command(NamedTuple):
    """One ioctl command of the device."""

    name: str
    number: int
    reads_back: bool
    """Whether the record comes back (``_IOWR``) or only goes in (``_IOW``)."""
    record: Record

    @property
    def code(self) -> int:
        """The whole 32-bit command code."""
        direction = _IOC_WRITE | (_IOC_READ if self.reads_back else 0)
        return (direction << _IOC_DIRSHIFT | self.record.size << _IOC_SIZESHIFT
                | IOC_TYPE << _IOC_TYPESHIFT | self.number << _IOC_NRSHIFT)


REQUEST = Command("QK_GPIO_REQUEST", 1, False, REQUEST_INFO)
CANCEL_REQUEST = Command("QK_GPIO_CANCEL_REQUEST", 2, False, U32)
DIRECTION_GET = Command("QK_GPIO_DIRECTION_GET", 3, True, VALUE_INFO)
DIRECTION_SET = Command("QK_GPIO_DIRECTION_SET", 4, False, VALUE_INFO)
READ = Command("QK_GPIO_READ", 5, True, VALUE_INFO)
WRITE = Command("QK_GPIO_WRITE", 6, False, VALUE_INFO)
GROUP_READ = Command("QK_GPIO_GROUP_READ", 7, True, VALUE_INFO)
GROUP_WRITE = Command("QK_GPIO_GROUP_WRITE", 8, False, VALUE_INFO)
PRINT = Command("QK_GPIO_PRINT", 9, False, U32)
CLEAR = Command("QK_GPIO_CLEAR", 10, False, U32)
WRITE_AUDIO_AMPLIFIER = Command("QK_GPIO_WRITE_AUDIO_AMPLIFIER", 11, False,
                                VALUE_INFO)

WATCH_EDGES = Command("QK_GPIO_WATCH_EDGES", 12, True, WATCH_REQUEST)
BIAS_SET = Command("QK_GPIO_BIAS_SET", 13, False, VALUE_INFO)

COMMANDS = (REQUEST, CANCEL_REQUEST, DIRECTION_GET, DIRECTION_SET, READ,
            WRITE, GROUP_READ, GROUP_WRITE, PRINT, CLEAR,
            WRITE_AUDIO_AMPLIFIER, WATCH_EDGES, BIAS_SET)

GROUP_COUNT = 5
LINES_PER_GROUP = 32
LINES_PER_BANK = 8
LINE_COUNT = GROUP_COUNT * LINES_PER_GROUP
OWNER_NAME_LEN = 16
QUERY_FAILED = 2
"""What READ and DIRECTION_GET answer when they fail."""

WATCH_RISING = 1 << 0
WATCH_FALLING = 1 << 1
WATCH_BOTH = WATCH_RISING | WATCH_FALLING
WATCH_NONBLOCK = 1 << 2
WATCH_NO_CLOEXEC = 1 << 3
WATCH_FLAGS = WATCH_BOTH | WATCH_NONBLOCK | WATCH_NO_CLOEXEC
WATCH_QUEUE_MAX = 1024
WATCH_DEBOUNCE_MAX_US = 1_000_000
WATCHES_PER_CLAIM = 16
DEBOUNCE_NONE = 0
DEBOUNCE_HARDWARE = 1
DEBOUNCE_SOFTWARE = 2
EVENT_RISING = 1
EVENT_FALLING = 2
EVENT_CLAIM_ENDED = 3
BIAS_AS_IS = 0
BIAS_PULL_UP = 1
BIAS_PULL_DOWN = 2
BIAS_DISABLED = 3

CONSTANTS = {
    "QK_GPIO_GROUP_COUNT": GROUP_COUNT,
    "QK_GPIO_LINES_PER_GROUP": LINES_PER_GROUP,
    "QK_GPIO_LINES_PER_BANK": LINES_PER_BANK,
    "QK_GPIO_LINE_COUNT": LINE_COUNT,
    "QK_GPIO_OWNER_NAME_LEN": OWNER_NAME_LEN,
    "QK_GPIO_QUERY_FAILED": QUERY_FAILED,
    "QK_GPIO_IOC_TYPE": IOC_TYPE,
    "QK_GPIO_WATCH_RISING": WATCH_RISING,
    "QK_GPIO_WATCH_FALLING": WATCH_FALLING,
    "QK_GPIO_WATCH_BOTH": WATCH_BOTH,
    "QK_GPIO_WATCH_NONBLOCK": WATCH_NONBLOCK,
    "QK_GPIO_WATCH_NO_CLOEXEC": WATCH_NO_CLOEXEC,
    "QK_GPIO_WATCH_FLAGS": WATCH_FLAGS,
    "QK_GPIO_WATCH_QUEUE_MAX": WATCH_QUEUE_MAX,
    "QK_GPIO_WATCH_DEBOUNCE_MAX_US": WATCH_DEBOUNCE_MAX_US,
    "QK_GPIO_WATCHES_PER_CLAIM": WATCHES_PER_CLAIM,
    "QK_GPIO_DEBOUNCE_NONE": DEBOUNCE_NONE,
    "QK_GPIO_DEBOUNCE_HARDWARE": DEBOUNCE_HARDWARE,
    "QK_GPIO_DEBOUNCE_SOFTWARE": DEBOUNCE_SOFTWARE,
    "QK_GPIO_EVENT_RISING": EVENT_RISING,
    "QK_GPIO_EVENT_FALLING": EVENT_FALLING,
    "QK_GPIO_EVENT_CLAIM_ENDED": EVENT_CLAIM_ENDED,
    "QK_GPIO_BIAS_AS_IS": BIAS_AS_IS,
    "QK_GPIO_BIAS_PULL_UP": BIAS_PULL_UP,
    "QK_GPIO_BIAS_PULL_DOWN": BIAS_PULL_DOWN,
    "QK_GPIO_BIAS_DISABLED": BIAS_DISABLED,
}

_REQUEST_STRUCT = struct.Struct(REQUEST_INFO.format)
_VALUE_STRUCT = struct.Struct(VALUE_INFO.format)
_U32_STRUCT = struct.Struct(U32.format)
_WATCH_STRUCT = struct.Struct(WATCH_REQUEST.format)
EDGE_EVENT_STRUCT = struct.Struct(EDGE_EVENT.format)


def u32(value: int, what: str) -> int:
    """value, when a record's 32-bit unsigned field can hold it; else
    ``TypeError`` for a value that is not an integer (a bool included) and
    ``ValueError`` for one out of range, naming what it is."""
    message = f"{what} is a 32-bit unsigned number, not {shown(value)}"
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError(message)
    if not 0 <= value <= 0xFFFF_FFFF:
        raise ValueError(message)
    return value


def pack_request(group: int, num: int, owner: bytes, mask: int) -> bytearray:
    """A GpioRequestInfo to send, its handle 0; owner is zero-filled."""
    return bytearray(_REQUEST_STRUCT.pack(0, group, num, owner, mask))


def unpack_request(record: bytearray) -> Tuple[int, int, int, bytes, int]:
    """A GpioRequestInfo's fields: handle, group, num, owner (its 16 bytes)
    and mask."""
    handle, group, num, owner, mask = _REQUEST_STRUCT.unpack(record)
    return int(handle), int(group), int(num), bytes(owner), int(mask)


def request_handle(record: bytearray) -> int:
    """The handle of a GpioRequestInfo that came back."""
    return int(_REQUEST_STRUCT.unpack(record)[0])


def pack_value(handle: int, value: int) -> bytearray:
    """A GpioValueInfo."""
    return bytearray(_VALUE_STRUCT.pack(handle, value))


def value_of(record: bytearray) -> int:
    """The value of a GpioValueInfo that came back."""
    return int(_VALUE_STRUCT.unpack(record)[1])


def pack_u32(value: int) -> bytearray:
    """A bare 32-bit argument (a handle, or the unused word of PRINT)."""
    return bytearray(_U32_STRUCT.pack(value))


def pack_watch(handle: int, flags: int, debounce_us: int,
               queue_size: int) -> bytearray:
    """A GpioWatchRequest to send, its out fields and reserved zero."""
    return bytearray(_WATCH_STRUCT.pack(handle, flags, debounce_us,
                                        queue_size, 0, 0, 0, 0))


def unpack_watch(record: bytearray) -> Tuple[int, int, int, int, int]:
    """A GpioWatchRequest's fields as the module reads them: handle, flags,
    debounce_us, queue_size, and the two reserved words ORed."""
    handle, flags, debounce_us, queue_size, _, _, first, second = (
        _WATCH_STRUCT.unpack(record))
    return (int(handle), int(flags), int(debounce_us), int(queue_size),
            int(first) | int(second))


def watch_answer(record: bytearray) -> Tuple[int, int]:
    """The fd and the debounce of a GpioWatchRequest that came back."""
    fields = _WATCH_STRUCT.unpack(record)
    return int(fields[4]), int(fields[5])


def answer_watch(record: bytearray, fd: int, debounce: int) -> None:
    """Writes the fd and the debounce of an answered GpioWatchRequest."""
    record[16:24] = struct.pack("<iI", fd, debounce)
