// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace board {

// printf into a std::string: the module's log lines are printf formats.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The lines of text, without their line ends.
std::vector<std::string> split(const std::string &text);

} // namespace board
