// SPDX-License-Identifier: GPL-2.0
// Requests of pins outside the 5 groups of 32 lines. The pin is claimed
// from QkDemux first, under the name the pin-mux sees, and that claim
// stays; then the mapper refuses the pin with one line.
#pragma once

#include <cstdint>

namespace qkgpio::test {

struct OutOfRangePin {
	const char *name;
	std::uint32_t group;
	std::uint32_t num;
	const char *demuxPin; // the pin name in the claim QkDemux receives
	const char *line;     // the mapper's printk text
};

inline constexpr OutOfRangePin outOfRangePins[] = {
	{ "Group5", 5, 0, "GPIO0_A0",
	  "@GpioMapNum(), Invalid Gpio5_0, must between[5, 32].\n" },
	{ "Num32", 0, 32, "GPIO0_E0",
	  "@GpioMapNum(), Invalid Gpio0_32, must between[5, 32].\n" },
	{ "GroupAllOnes", 0xFFFFFFFF, 0, "GPIO0_A0",
	  "@GpioMapNum(), Invalid Gpio-1_0, must between[5, 32].\n" },
	{ "GroupAllOnesLine3", 0xFFFFFFFF, 3, "GPIO0_A3",
	  "@GpioMapNum(), Invalid Gpio-1_3, must between[5, 32].\n" },
	{ "Group7", 7, 40, "GPIO2_F0",
	  "@GpioMapNum(), Invalid Gpio7_40, must between[5, 32].\n" },
	// Coordinates are unsigned: 2^31 and above are printed signed.
	{ "NumTwoToThe31", 0, 0x80000000, "GPIO0_A0",
	  "@GpioMapNum(), Invalid Gpio0_-2147483648, must between[5, 32].\n" },
};

// The mapper's text for a pin of the table.
constexpr const char *outOfRangeLine(std::uint32_t group, std::uint32_t num)
{
	for (const OutOfRangePin &pin : outOfRangePins)
		if (pin.group == group && pin.num == num)
			return pin.line;
	return nullptr;
}

} // namespace qkgpio::test
