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
	// The outside drives the line no more: it reads its bias.
	static void undrive(std::uint32_t globalLine);
	// @count edges on the line, @periodNs apart, the first @periodNs from
	// now, each driving it the other way; 0 and 0 stop a running train.
	static void train(std::uint32_t globalLine, unsigned int count,
			  std::uint64_t periodNs);
	// The line's read and direction calls fail with -error from now on;
	// 0 makes them work again.
	static void fail(std::uint32_t globalLine, int error);
};

} // namespace board
