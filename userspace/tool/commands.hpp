// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "command_line.hpp"
#include "session.hpp"

namespace qkgpio::tool {

struct Command {
	std::string_view name;
	// What follows the name, e.g. "PIN LEVEL --owner NAME [--keep]".
	std::string_view synopsis;
	std::string_view summary;
	// The text of "qkgpio NAME --help" after the synopsis.
	std::string_view details;
	// The Option bits it takes besides --device, --help and --version.
	unsigned options;
	void (*run)(Session &session, const CommandLine &line,
		    Operands &operands);
};

std::span<const Command> commands();
// The command of this name, or nullptr.
const Command *findCommand(std::string_view name);

// An owner name as the module takes it, checked before the device is
// opened: UsageError when it is longer than Device::maxOwnerLength.
std::string ownerName(std::string_view name);

// The texts of "qkgpio --help" and of "qkgpio NAME --help".
std::string overviewHelp();
std::string commandHelp(const Command &command);

} // namespace qkgpio::tool
