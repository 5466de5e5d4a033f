# SPDX-License-Identifier: MIT
"""Directions and levels: their numbers, their words and their names."""

import pytest

from qkgpio import Direction, Level
from qkgpio._line import as_direction, as_level


@pytest.mark.parametrize("words, level", [
    (("0", "low", "off", "inactive", "false", "LOW", "Off"), Level.LOW),
    (("1", "high", "on", "active", "true", "HIGH", "True"), Level.HIGH),
])
def test_each_level_word_names_its_level(words, level):
    assert {Level.parse(word) for word in words} == {level}
    assert {as_level(word) for word in words} == {level}


@pytest.mark.parametrize("words, direction", [
    (("0", "in", "input", "IN", "Input"), Direction.INPUT),
    (("1", "out", "output", "OUT", "Output"), Direction.OUTPUT),
])
def test_each_direction_word_names_its_direction(words, direction):
    assert {Direction.parse(word) for word in words} == {direction}
    assert {as_direction(word) for word in words} == {direction}


@pytest.mark.parametrize("value, level", [
    (0, Level.LOW), (1, Level.HIGH), (False, Level.LOW), (True, Level.HIGH),
    (Level.HIGH, Level.HIGH),
])
def test_a_level_may_be_a_number(value, level):
    assert as_level(value) is level


LEVEL_MESSAGE = "a level is 0, 1, low or high, not {}"
DIRECTION_MESSAGE = "a direction is 0, 1, in, out, input or output, not {}"


@pytest.mark.parametrize("convert, value, error, message", [
    (as_level, "maybe", ValueError, LEVEL_MESSAGE.format("'maybe'")),
    (as_level, "", ValueError, LEVEL_MESSAGE.format("''")),
    (Level.parse, "hi gh", ValueError, LEVEL_MESSAGE.format("'hi\\x20gh'")),
    (as_level, 2, ValueError, LEVEL_MESSAGE.format("'2'")),
    (as_level, 1.0, TypeError, LEVEL_MESSAGE.format("'1.0'")),
    (as_level, None, TypeError, LEVEL_MESSAGE.format("'None'")),
    (Level.parse, 1, TypeError, LEVEL_MESSAGE.format("'1'")),
    (as_direction, "sideways", ValueError,
     DIRECTION_MESSAGE.format("'sideways'")),
    (Direction.parse, "2", ValueError, DIRECTION_MESSAGE.format("'2'")),
    (as_direction, -1, ValueError, DIRECTION_MESSAGE.format("'-1'")),
    (as_direction, True, TypeError, DIRECTION_MESSAGE.format("'True'")),
    (as_direction, 0.0, TypeError, DIRECTION_MESSAGE.format("'0.0'")),
])
def test_other_values_are_refused_naming_them(convert, value, error,
                                              message):
    with pytest.raises(error) as refusal:
        convert(value)
    assert type(refusal.value) is error
    assert str(refusal.value) == message


def test_levels_and_directions_are_numbers_named_as_the_tool_names_them():
    assert Level.HIGH == 1 and Level.LOW == 0 and Direction.OUTPUT == 1
    assert [str(Level.LOW), f"{Level.HIGH}", f"{Direction.INPUT:>6}",
            str(Direction.OUTPUT)] == ["low", "high", " input", "output"]


@pytest.mark.parametrize("value, spec, text", [
    (Level.HIGH, "d", "1"), (Level.LOW, "03d", "000"), (Direction.OUTPUT, "x",
                                                        "1"),
    (Direction.INPUT, "d", "0"), (Level.HIGH, ">5", " high"),
    (Level.LOW, "", "low"), (Direction.OUTPUT, "s", "output"),
])
def test_a_numeric_format_gives_the_number_any_other_the_name(value, spec,
                                                             text):
    assert format(value, spec) == text
