// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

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
	// An edge that the controller's input stage saw.
	struct Edge {
		std::uint64_t seqno; // from 1 since load or clearEdges()
		std::uint32_t line;
		int level; // 1 after a rising edge, 0 after a falling one
		std::chrono::nanoseconds time; // CLOCK_MONOTONIC
	};

	// What an input line reads from now on: the outside drives it so.
	// Each change is an edge, raised as the line's interrupt.
	static void pull(std::uint32_t globalLine, int level);
	// Nobody drives the line any more: it reads its bias.
	static void undrive(std::uint32_t globalLine);
	// count edges on the line, period apart (the first one period from
	// now), each driving it the other way; count 0 stops a train.
	static void train(std::uint32_t globalLine, unsigned int count,
			  std::chrono::nanoseconds period);
	// The newest 1024 edges of every line, oldest first; an edge made by a
	// train carries the time its interrupt was raised.
	static std::vector<Edge> edges();
	static void clearEdges();
	// The line's read and direction calls fail with -error from now on;
	// 0 makes them work again.
	static void fail(std::uint32_t globalLine, int error);
};

} // namespace board
