// SPDX-License-Identifier: MIT
#include "child_process.hpp"

#include <cerrno>
#include <system_error>

#include <sys/wait.h>
#include <unistd.h>

namespace board {

// Forks, runs the function in the child and waits for that child in the parent. The child leaves
// by _exit, so it neither runs exit handlers nor flushes stdio buffers inherited from the parent.
int runInChild(const std::function<int()> &body)
{
	const pid_t child = ::fork();
	if (child < 0)
		throw std::system_error(errno, std::generic_category(), "fork");
	if (child == 0) {
		int status = 255;
		try {
			status = body();
		} catch (...) {
		}
		::_exit(status);
	}
	int status = 0;
	if (::waitpid(child, &status, 0) != child)
		throw std::system_error(errno, std::generic_category(),
					"waitpid");
	// A child killed by a signal gives 254. An exit status keeps 8 bits, so a result of 256
	// arrives as 0.
	return WIFEXITED(status) ? WEXITSTATUS(status) : 254;
}

} // namespace board
