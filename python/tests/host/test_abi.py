# SPDX-License-Identifier: MIT
"""The package's records, command codes and constants against the C header
include/uapi/qk_gpio.h, compiled here: the two cannot drift apart."""

import os
import struct
import subprocess
from pathlib import Path

import pytest

from qkgpio import _abi

INCLUDE = Path(__file__).resolve().parents[3] / "include" / "uapi"


def c_program():
    """A C program that prints what the header says of every record, code
    and constant of the package's table, one "KIND|NAME|VALUE" a line."""
    lines = ["#include <stddef.h>", "#include <stdio.h>",
             "#include <qk_gpio.h>", "int main(void)", "{"]

    def value(kind, name, expression):
        lines.append(f'\tprintf("{kind}|{name}|%lld\\n", '
                     f"(long long)({expression}));")

    for record in _abi.RECORDS:
        value("size", record.c_type, f"sizeof({record.c_type})")
        for field, _ in record.fields:
            member = f"{record.c_type}.{field}"
            value("offset", member, f"offsetof({record.c_type}, {field})")
            value("size", member, f"sizeof((({record.c_type} *)0)->{field})")
    for command in _abi.COMMANDS:
        value("code", command.name, f"(unsigned long){command.name}")
    for name in _abi.CONSTANTS:
        value("constant", name, name)
    return "\n".join(lines + ["\treturn 0;", "}", ""])


@pytest.fixture(scope="module")
def header(tmp_path_factory):
    """What the compiled header says: {(KIND, NAME): VALUE}."""
    work = tmp_path_factory.mktemp("abi")
    source = work / "abi.c"
    source.write_text(c_program())
    program = work / "abi"
    subprocess.run([os.environ.get("CC", "cc"), "-std=gnu11", "-Wall",
                    "-Werror", f"-I{INCLUDE}", "-o", str(program),
                    str(source)], check=True)
    output = subprocess.run([str(program)], check=True, capture_output=True,
                            text=True).stdout
    values = {}
    for line in output.splitlines():
        kind, name, number = line.split("|")
        values[kind, name] = int(number)
    return values


def package_values():
    values = {}
    for record in _abi.RECORDS:
        values["size", record.c_type] = record.size
        for field, kind in record.fields:
            member = f"{record.c_type}.{field}"
            values["offset", member] = record.offset(field)
            values["size", member] = struct.calcsize("<" + kind)
    for command in _abi.COMMANDS:
        values["code", command.name] = command.code
    for name, number in _abi.CONSTANTS.items():
        values["constant", name] = number
    return values


def test_every_size_offset_code_and_constant_is_the_headers(header):
    assert package_values() == header


def test_the_records_are_those_the_abi_document_gives():
    # docs/abi.md gives Python users these formats.
    assert _abi.REQUEST_INFO.format == "<III16sI"
    assert _abi.VALUE_INFO.format == "<II"


def test_a_request_record_packs_the_owner_zero_filled():
    record = _abi.pack_request(3, 13, b"audio", 0x1)
    assert bytes(record) == (struct.pack("<III", 0, 3, 13) + b"audio"
                             + bytes(11) + struct.pack("<I", 1))
    record[0:4] = struct.pack("<I", 0x2A)
    assert _abi.request_handle(record) == 0x2A
