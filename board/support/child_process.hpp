// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

namespace board {

// Runs a function in a forked child process and gives back its exit status:
// the function's result, or 255 when it threw. The child never returns into
// the test framework.
int runInChild(const std::function<int()> &body);

} // namespace board
