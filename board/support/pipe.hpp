// SPDX-License-Identifier: MIT
#pragma once

#include "qkgpio/base/unique_fd.hpp"

namespace board {

// Both ends of a pipe, each closed on exec.
struct Pipe {
	qkgpio::base::UniqueFd read;
	qkgpio::base::UniqueFd write;
};

// Throws std::system_error carrying errno on failure.
Pipe makePipe();

} // namespace board
