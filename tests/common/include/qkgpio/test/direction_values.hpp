// SPDX-License-Identifier: GPL-2.0
// The value word of QK_GPIO_DIRECTION_SET: bits 0-7 the direction (0 input,
// any other output), bits 8-15 the output's level (0 low, any other high),
// bits 16-31 ignored. The device hands the two bytes to
// QkGpioApi_setDirection as its direction and level.
#pragma once

#include <cstdint>

namespace qkgpio::test {

struct DirectionValue {
	const char *name;
	std::uint32_t value;
	bool output;
	int level; // what an output drives; an input reads what it is pulled to
};

inline constexpr DirectionValue directionValues[] = {
	{ "OutputHigh", 0x0101, true, 1 },
	{ "OutputLow", 0x0001, true, 0 },
	{ "InputIgnoresLevel", 0x0100, false, 0 },
	{ "AnyDirectionByteIsOutput", 0x00FF, true, 0 },
	{ "AnyLevelByteIsHigh", 0x8007, true, 1 },
	{ "LevelTwoDrivesHigh", 0x0207, true, 1 },
	{ "HighBitsIgnored", 0xFFFF0002, true, 0 },
	{ "HighBitsIgnoredOutputHigh", 0xFFFF0201, true, 1 },
};

constexpr int directionByte(std::uint32_t value)
{
	return static_cast<int>(value & 0xff);
}

constexpr int levelByte(std::uint32_t value)
{
	return static_cast<int>((value >> 8) & 0xff);
}

} // namespace qkgpio::test
