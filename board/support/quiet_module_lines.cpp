// SPDX-License-Identifier: MIT
#include "quiet_module_lines.hpp"

#include <sstream>

#include "files.hpp"

namespace board {
namespace {

const std::string printkLevels = "/proc/sys/kernel/printk";

} // namespace

// The file holds the console level, the default message level, and two
// more. The default level becomes 7 (debug), which a console at level 7
// does not print; the console's own level stays.
QuietModuleLines::QuietModuleLines() : saved_(readFile(printkLevels))
{
	std::istringstream levels(saved_);
	int console = 0;
	levels >> console;
	writeFile(printkLevels, std::to_string(console) + " 7");
}

QuietModuleLines::~QuietModuleLines()
{
	std::istringstream levels(saved_);
	int console = 0, message = 0;
	levels >> console >> message;
	try {
		writeFile(printkLevels, std::to_string(console) + " " +
						std::to_string(message));
	} catch (...) {
	}
}

} // namespace board
