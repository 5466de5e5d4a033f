// SPDX-License-Identifier: MIT
#include "board_gpio.hpp"

#include <sstream>
#include <stdexcept>
#include <string>

#include "files.hpp"

namespace board {
namespace {

// The files below take one command per write, as numbers separated by spaces.
const std::string debugfs = "/sys/kernel/debug/qkboard-gpio/";

} // namespace

// Reads the whole state anew on each call, as triples of number, direction and level. A direction
// other than "out" counts as input; a line not listed throws.
BoardGpio::Line BoardGpio::line(std::uint32_t globalLine)
{
	std::istringstream state(readFile(debugfs + "state"));
	std::uint32_t number = 0;
	std::string direction;
	int level = 0;
	while (state >> number >> direction >> level)
		if (number == globalLine)
			return Line{direction == "out", level};
	throw std::runtime_error("no line " + std::to_string(globalLine) +
				 " in the board controller's state");
}

void BoardGpio::pull(std::uint32_t globalLine, int level)
{
	writeFile(debugfs + "pull", std::to_string(globalLine) + " " +
					    std::to_string(level) + "\n");
}

// Uses the same file as pull(), with "z" in place of the level.
void BoardGpio::undrive(std::uint32_t globalLine)
{
	writeFile(debugfs + "pull", std::to_string(globalLine) + " z\n");
}

void BoardGpio::train(std::uint32_t globalLine, unsigned int count,
		      std::uint64_t periodNs)
{
	writeFile(debugfs + "train", std::to_string(globalLine) + " " +
					     std::to_string(count) + " " +
					     std::to_string(periodNs) + "\n");
}

void BoardGpio::fail(std::uint32_t globalLine, int error)
{
	writeFile(debugfs + "fail", std::to_string(globalLine) + " " +
					    std::to_string(error) + "\n");
}

} // namespace board
