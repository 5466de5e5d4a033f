#pragma once

#include <string>
#include <vector>

namespace board::init {

// The program under test: run once, with stdin from /dev/null, stdout and
// stderr on the given descriptor and / as its working directory.
class Program {
public:
	Program(std::string path, std::vector<std::string> arguments);

	// Runs it to its end, reaping any orphan on the way (the init is
	// PID 1). Returns its exit status, or 128 + the signal that ended it.
	// Throws std::system_error when it cannot be started.
	int run(int outputFd) const;

private:
	std::string path_;
	std::vector<std::string> arguments_;
};

} // namespace board::init
