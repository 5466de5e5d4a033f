// SPDX-License-Identifier: MIT
#include "qkgpio/base/hex.hpp"

#include <cstdio>

namespace qkgpio::base {

// Prints a 32-bit value into a buffer that its longest form, 0xFFFFFFFF, fills exactly.
std::string hex(std::uint32_t value)
{
	char text[sizeof("0xFFFFFFFF")];

	std::snprintf(text, sizeof(text), "0x%X", static_cast<unsigned>(value));
	return text;
}

} // namespace qkgpio::base
