// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

#include "qkgpio/base/unique_fd.hpp"

namespace board {

// Runs a program to its end and collects what it printed.
struct ProgramRun {
	int status = -1; // exit status; -1 when killed by a signal
	std::string out;
	std::string err;

	static ProgramRun run(const std::vector<std::string> &argv);
};

// A program started in the background, its output collected at the end.
class RunningProgram {
public:
	explicit RunningProgram(const std::vector<std::string> &argv);
	// Kills the program if it still runs.
	~RunningProgram();
	RunningProgram(const RunningProgram &) = delete;
	RunningProgram &operator=(const RunningProgram &) = delete;

	// Whether the program holds a file open whose path ends in suffix.
	bool holdsOpen(const std::string &suffix) const;
	// Sends the program the signal, e.g. SIGCONT.
	void signal(int number) const;
	// Stops the program with SIGSTOP; returns once it has stopped, so
	// that nothing it reads afterwards was read before.
	void stop() const;
	// Waits until the program has printed count lines on its standard
	// output, or timeout passed; whether it had.
	bool waitForLines(std::size_t count, std::chrono::milliseconds timeout);
	// Collects the output until the program ends; kills it when it has not
	// ended within timeout.
	ProgramRun finish(std::chrono::milliseconds timeout =
				  std::chrono::hours(1));

private:
	pid_t pid_ = -1;
	qkgpio::base::UniqueFd outPipe_;
	qkgpio::base::UniqueFd errPipe_;
	// What waitForLines() read of the standard output.
	std::string out_;
};

} // namespace board
