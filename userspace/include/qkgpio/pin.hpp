// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qkgpio/export.hpp"

namespace qkgpio {

// A GPIO pin named by its group (0..4) and its line within the group (0..31).
// The counts are the module's (qkgpio/raw.hpp checks them against
// <qk_gpio.h>).
struct QKGPIO_API Pin {
	static constexpr std::uint32_t groupCount = 5;
	static constexpr std::uint32_t linesPerGroup = 32;
	static constexpr std::uint32_t lineCount = groupCount * linesPerGroup;
	static constexpr std::uint32_t linesPerBank = 8;

	std::uint32_t group = 0;
	std::uint32_t num = 0;

	// Accepts "GROUP:NUM", "GPIO<group>_<num>", the pin-mux form
	// "GPIO<group>_<bank letter A-D><line in bank 0-7>" (GPIO3_B5 is 3:13)
	// and the global line number 0..159 (109 is 3:13); letter case does not
	// matter. Throws std::invalid_argument on anything else.
	static Pin parse(std::string_view text);
	// The pin of a global line number; throws std::invalid_argument
	// above 159.
	static Pin fromGlobalLine(std::uint32_t line);

	bool valid() const noexcept;
	// The global line number that gpiolib uses: group * 32 + num.
	std::uint32_t globalLine() const noexcept;
	// "GPIO3_13", the form of the module's log lines.
	std::string lineName() const;
	// "GPIO3_B5", the form of the pin-mux claims.
	std::string muxName() const;

	QKGPIO_API friend bool operator==(const Pin &, const Pin &);
	friend bool operator!=(const Pin &a, const Pin &b)
	{
		return !(a == b);
	}
};

} // namespace qkgpio
