// SPDX-License-Identifier: MIT
#include "gpio_holders.hpp"

#include <regex>
#include <sstream>
#include <stdexcept>

#include "files.hpp"

namespace board {
namespace {

// Parses the text table that gpiolib prints in debugfs, reading it afresh on each call, so a
// result shows the lines as they stood at that read. One method matches the line entries by label,
// the other the chip headers by their range of global numbers; rows that do not fit the pattern
// are skipped.
const std::string debugfsGpio = "/sys/kernel/debug/gpio";

} // namespace

std::vector<std::uint32_t> GpioHolders::linesLabelled(const std::string &label)
{
	// " gpio-109 (                    |QkGpioApi_request   ) out hi"
	static const std::regex pattern(R"(^\s*gpio-(\d+)\s+\(.*\|(.*)\)\s.*$)");
	std::vector<std::uint32_t> lines;
	std::istringstream table(readFile(debugfsGpio));
	for (std::string line; std::getline(table, line);) {
		std::smatch match;
		if (!std::regex_match(line, match, pattern))
			continue;
		std::string consumer = match[2];
		// The label is padded with blanks. If it is all blanks, the search gives npos, and npos +
		// 1 is 0, so everything is erased.
		consumer.erase(consumer.find_last_not_of(' ') + 1);
		if (consumer == label)
			lines.push_back(static_cast<std::uint32_t>(
				std::stoul(match[1])));
	}
	return lines;
}

GpioHolders::ChipLine GpioHolders::chipLine(std::uint32_t globalLine)
{
	// "gpiochip3: GPIOs 96-127, GPIO3:"
	static const std::regex pattern(R"(^gpiochip(\d+): GPIOs (\d+)-(\d+).*$)");
	std::istringstream table(readFile(debugfsGpio));
	for (std::string line; std::getline(table, line);) {
		std::smatch match;
		if (!std::regex_match(line, match, pattern))
			continue;
		const auto first = std::stoul(match[2]);
		const auto last = std::stoul(match[3]);
		if (globalLine >= first && globalLine <= last)
			return ChipLine{"/dev/gpiochip" + match[1].str(),
					static_cast<std::uint32_t>(
						globalLine - first)};
	}
	throw std::runtime_error("no gpiochip holds line " +
				 std::to_string(globalLine));
}

} // namespace board
