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

std::string_view toString(Bias bias) noexcept
{
	switch (bias) {
	case Bias::pullUp:
		return "pull-up";
	case Bias::pullDown:
		return "pull-down";
	case Bias::disabled:
		return "disabled";
	case Bias::asIs:
		break;
	}
	return "as-is";
}

} // namespace qkgpio
