// SPDX-License-Identifier: MIT
#pragma once

#include <spawn.h>
#include <string>
#include <vector>

namespace board::init {

// The program under test: run once, with / as its working directory.
class Program {
public:
	Program(std::string path, std::vector<std::string> arguments);

	// Runs it to its end, reaping any orphan on the way (the init is
	// PID 1). Returns its exit status, or 128 + the signal that ended it.
	// Throws std::system_error when it cannot be started.
	// stdin from /dev/null, stdout and stderr on outputFd.
	int run(int outputFd) const;

	// stdin, stdout and stderr on the terminal device, which becomes the
	// controlling terminal of the program's own session: what a shell
	// needs for job control and for ^C to reach the command it runs.
	int runOnTerminal(const std::string &device) const;

private:
	int spawn(posix_spawn_file_actions_t *actions,
		  const posix_spawnattr_t *attributes) const;

	std::string path_;
	std::vector<std::string> arguments_;
};

} // namespace board::init
