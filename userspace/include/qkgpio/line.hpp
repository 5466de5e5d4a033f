// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "qkgpio/export.hpp"

namespace qkgpio {

// Direction of a claimed line.
enum class Direction { input, output };

// Raw level of a line: no active-low inversion anywhere on the way.
enum class Level { low, high };

// The bias of a claimed line: its pull-up or pull-down, none, or what the
// board set up (as is).
enum class Bias { asIs, pullUp, pullDown, disabled };

QKGPIO_API std::string_view toString(Direction direction) noexcept;
QKGPIO_API std::string_view toString(Level level) noexcept;
// "as-is", "pull-up", "pull-down" or "disabled".
QKGPIO_API std::string_view toString(Bias bias) noexcept;

// A level from text: 0, 1, low or high, in any letter case. Throws
// std::invalid_argument "a level is 0, 1, low or high, not 'X'", with the
// text quoted as the project quotes input.
QKGPIO_API Level parseLevel(std::string_view text);

} // namespace qkgpio
