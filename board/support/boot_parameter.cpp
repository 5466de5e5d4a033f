// SPDX-License-Identifier: MIT
#include "boot_parameter.hpp"

#include <sstream>

#include "files.hpp"

namespace board {

// Takes the first command line word that starts with name=; base 0 makes 0x10 read as 16 and 010
// as 8.
unsigned long bootNumber(const std::string &name, unsigned long fallback)
{
	std::istringstream words(readFile("/proc/cmdline"));
	const std::string prefix = name + "=";
	for (std::string word; words >> word;)
		if (word.rfind(prefix, 0) == 0)
			return std::stoul(word.substr(prefix.size()), nullptr, 0);
	return fallback;
}

} // namespace board
