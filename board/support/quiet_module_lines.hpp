// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace board {

// While it lives, kernel lines printed at the default level (all of
// QkGpio's) are kept out of the console: they stay in the kernel log, but
// a run that makes them by the hundred thousand is not paced by the serial
// console. Warnings, errors and reports still reach the console, where the
// runner looks for them.
class QuietModuleLines {
public:
	QuietModuleLines();
	~QuietModuleLines();
	QuietModuleLines(const QuietModuleLines &) = delete;
	QuietModuleLines &operator=(const QuietModuleLines &) = delete;

private:
	std::string saved_;
};

} // namespace board
