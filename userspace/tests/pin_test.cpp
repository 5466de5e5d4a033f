// SPDX-License-Identifier: MIT
#include <stdexcept>

#include <gtest/gtest.h>

#include "qkgpio/pin.hpp"

namespace {

using qkgpio::Pin;

// Holds Pin to its text forms both ways: all spellings of a pin parse to equal values, and text
// outside groups 0 to 4 or numbers 0 to 31 throws.
TEST(Pin, ParsesEveryFormOfOnePin)
{
	for (const char *text : {"3:13", "GPIO3_13", "gpio3_13", "GPIO3_B5",
				 "gpio3_b5", "109"})
		EXPECT_EQ(Pin::parse(text), (Pin{3, 13})) << text;
	// D is the fourth bank of eight: 3 * 8 + 7 = 31. As a global line that is 4 * 32 + 31 = 159,
	// the last one.
	EXPECT_EQ(Pin::parse("GPIO4_D7"), (Pin{4, 31}));
	EXPECT_EQ(Pin::parse("159"), (Pin{4, 31}));
	EXPECT_EQ(Pin::parse("0:0"), (Pin{0, 0}));
	EXPECT_EQ(Pin::parse("0"), (Pin{0, 0}));
}

TEST(Pin, RefusesWhatNamesNoPin)
{
	// 4294967296 is 2^32, which would wrap to group 0 in 32 bits.
	for (const char *text : {"5:0", "0:32", "GPIO3_B8", "GPIO3_E0",
				 "GPIO3_", "GPIO_1", "3:", ":3", "3:13x", "x",
				 "", "4294967296:0", "160", "-1", "0x10",
				 "GPIO3_D8"})
		EXPECT_THROW(Pin::parse(text), std::invalid_argument) << text;
	EXPECT_THROW(Pin::fromGlobalLine(160), std::invalid_argument);
}

TEST(Pin, NamesItselfLikeTheModuleAndThePinMux)
{
	const Pin pin{3, 13};
	EXPECT_EQ(pin.globalLine(), 109u);
	EXPECT_EQ(pin.lineName(), "GPIO3_13");
	EXPECT_EQ(pin.muxName(), "GPIO3_B5");
	EXPECT_EQ((Pin{1, 8}).muxName(), "GPIO1_B0");
}

} // namespace
