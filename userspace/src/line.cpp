// SPDX-License-Identifier: MIT
#include "qkgpio/line.hpp"

namespace qkgpio {

std::string_view toString(Direction direction) noexcept
{
	return direction == Direction::output ? "output" : "input";
}

std::string_view toString(Level level) noexcept
{
	return level == Level::high ? "high" : "low";
}

} // namespace qkgpio
