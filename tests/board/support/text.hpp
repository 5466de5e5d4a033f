#pragma once

#include <string>

namespace board {

// printf into a std::string: the module's log lines are printf formats.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace board
