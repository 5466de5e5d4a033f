// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qkgpio::testing::detail {

// 0x1A: the module's form of handles and masks.
inline std::string hex(std::uint32_t value)
{
	char text[11];
	std::snprintf(text, sizeof(text), "0x%X", value);
	return text;
}

} // namespace qkgpio::testing::detail
