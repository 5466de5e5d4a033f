# SPDX-License-Identifier: MIT
"""Pins in every form the tool takes, and the forms they are written in."""

import pytest

from qkgpio import Pin
from qkgpio._pin import as_pin
from qkgpio._text import quoted

VALID = [
    ("3:13", Pin(3, 13)),
    ("GPIO3_13", Pin(3, 13)),
    ("GPIO3_B5", Pin(3, 13)),
    ("109", Pin(3, 13)),
    ("gpio3_b5", Pin(3, 13)),
    ("Gpio3_b5", Pin(3, 13)),
    ("0:0", Pin(0, 0)),
    ("0", Pin(0, 0)),
    ("GPIO0_A0", Pin(0, 0)),
    ("4:31", Pin(4, 31)),
    ("159", Pin(4, 31)),
    ("GPIO4_D7", Pin(4, 31)),
    ("GPIO4_31", Pin(4, 31)),
    ("03:013", Pin(3, 13)),
    ("32", Pin(1, 0)),
    ("3", Pin(0, 3)),
]

INVALID = [
    "", "3:", ":13", "3:32", "5:0", "160", "-1", "+3:13", " 3:13",
    "3:13 ", "3:13\n", "3.13", "0x6D", "GPIO3", "GPIO3_", "GPIO_13",
    "GPIO5_0", "GPIO3_32", "GPIO3_E0", "GPIO3_B8", "GPIO3_B", "GPIO3_BB5",
    "GPIO3_-1", "GPI3_13", "GPIO3__13", "3:1_3", "\u0661\u0660\u0669",
    "GP\u0131O3_13", "99999999999999999999",
]


@pytest.mark.parametrize("text, pin", VALID)
def test_each_form_names_its_pin(text, pin):
    assert Pin.parse(text) == pin


@pytest.mark.parametrize("text", INVALID)
def test_a_bad_pin_is_refused_naming_it(text):
    with pytest.raises(ValueError) as refusal:
        Pin.parse(text)
    assert str(refusal.value) == (
        f"not a pin (GROUP:NUM, GPIOg_n, GPIOg_Bn or 0-159): {quoted(text)}")


@pytest.mark.parametrize("pin, line, name, bank_name", [
    (Pin(3, 13), 109, "GPIO3_13", "GPIO3_B5"),
    (Pin(0, 0), 0, "GPIO0_0", "GPIO0_A0"),
    (Pin(2, 7), 71, "GPIO2_7", "GPIO2_A7"),
    (Pin(1, 8), 40, "GPIO1_8", "GPIO1_B0"),
    (Pin(4, 31), 159, "GPIO4_31", "GPIO4_D7"),
])
def test_a_pin_is_written_as_the_log_and_the_pin_mux_write_it(
        pin, line, name, bank_name):
    assert (pin.line, pin.name, pin.bank_name) == (line, name, bank_name)
    assert (pin.line_name, pin.mux_name, str(pin)) == (name, bank_name,
                                                       bank_name)
    assert Pin.parse(name) == pin and Pin.parse(bank_name) == pin


@pytest.mark.parametrize("group, num", [(5, 0), (0, 32), (-1, 0), (0, -1)])
def test_a_pin_out_of_range_cannot_be_made(group, num):
    with pytest.raises(ValueError, match=f"not a pin: GPIO{group}_{num}"):
        Pin(group, num)


def test_pins_are_equal_by_group_and_line_and_serve_as_keys():
    assert Pin(3, 13) == Pin.parse("GPIO3_B5") != Pin(3, 14)
    assert {Pin(3, 13): "audio"}[Pin.parse("109")] == "audio"


@pytest.mark.parametrize("value, pin", [
    (109, Pin(3, 13)), (0, Pin(0, 0)), (159, Pin(4, 31)), ("109", Pin(3, 13)),
    ("GPIO3_B5", Pin(3, 13)), (Pin(2, 7), Pin(2, 7)),
])
def test_an_integer_is_a_global_line_as_libgpiod_numbers_it(value, pin):
    assert as_pin(value) == pin
    if isinstance(value, int):
        assert Pin.from_line(value) == pin


@pytest.mark.parametrize("value, error, message", [
    (160, ValueError, "not a line: 160 (0-159)"),
    (-1, ValueError, "not a line: -1 (0-159)"),
    (True, TypeError, "a pin is a Pin, text or a line number (0-159), "
     "not True"),
    (None, TypeError, "a pin is a Pin, text or a line number (0-159), "
     "not None"),
])
def test_other_pin_values_are_refused_naming_them(value, error, message):
    with pytest.raises(error) as refusal:
        as_pin(value)
    assert str(refusal.value) == message


@pytest.mark.parametrize("group, num", [(True, 1), (3, False), (3.0, 1)])
def test_a_pin_is_made_of_integers_not_bools(group, num):
    with pytest.raises(TypeError, match="integers"):
        Pin(group, num)


def test_a_pin_prints_as_its_pin_mux_name_and_shows_its_numbers():
    assert (str(Pin(3, 13)), f"{Pin(0, 0)}") == ("GPIO3_B5", "GPIO0_A0")
    assert repr(Pin(3, 13)) == "Pin(group=3, num=13)"
