#pragma once

#include <string>
#include <vector>

namespace board {

// Runs a program to its end and collects what it printed.
struct ProgramRun {
	int status = -1; // exit status; -1 when killed by a signal
	std::string out;
	std::string err;

	static ProgramRun run(const std::vector<std::string> &argv);
};

} // namespace board
