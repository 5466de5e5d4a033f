// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace board {

// The board's GPIO controller as its debugfs shows it.
class BoardGpio {
public:
	struct Line {
		bool output;
		int level;
	};

	// Direction and level of a global line (0..159).
	static Line line(std::uint32_t globalLine);
	// What an input line reads from now on.
	static void pull(std::uint32_t globalLine, int level);
	// The line's read and direction calls fail with -error from now on;
	// 0 makes them work again.
	static void fail(std::uint32_t globalLine, int error);
};

} // namespace board
