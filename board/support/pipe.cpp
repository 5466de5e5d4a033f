// SPDX-License-Identifier: MIT
#include "pipe.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace board {

// Sets close-on-exec as the pipe is created, so that a fork and exec in another thread cannot
// inherit the descriptors in between.
Pipe makePipe()
{
	int fds[2];
	if (::pipe2(fds, O_CLOEXEC) != 0)
		throw std::system_error(errno, std::generic_category(), "pipe");
	return {qkgpio::base::UniqueFd(fds[0]), qkgpio::base::UniqueFd(fds[1])};
}

} // namespace board
