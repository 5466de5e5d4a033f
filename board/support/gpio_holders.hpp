// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace board {

// Who holds which line, as gpiolib's /sys/kernel/debug/gpio shows it.
class GpioHolders {
public:
	struct ChipLine {
		std::string device; // /dev/gpiochipN
		std::uint32_t offset;
	};

	// The global numbers of the lines requested under this label.
	static std::vector<std::uint32_t> linesLabelled(const std::string &label);
	// The character device and offset of a global line.
	static ChipLine chipLine(std::uint32_t globalLine);
};

} // namespace board
