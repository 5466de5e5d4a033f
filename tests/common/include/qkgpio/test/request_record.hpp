// SPDX-License-Identifier: GPL-2.0
#pragma once

// Records and log lines that the host and the board tests both expect.
#include <cstdint>
#include <string>
#include <string_view>

#include <qk_gpio.h>

namespace qkgpio::test {

// A request record as a caller fills it in; owner may fill all 16 bytes.
GpioRequestInfo requestInfo(std::uint32_t group, std::uint32_t num,
			    std::string_view owner, std::uint32_t mask = 0,
			    std::uint32_t handle = 0);

// A claim as the module's record dump shows it.
struct DumpedClaim {
	std::uint32_t group = 0;
	std::uint32_t num = 0;
	std::string owner;
	std::uint32_t mask = 0;
	std::uint32_t handle = 0;
	std::string process;
	int tgid = 0;
	int pid = 0;
};

// The line that GpioRequestNode_print writes for claim under tag, without
// its line end.
std::string dumpLine(std::string_view tag, const DumpedClaim &claim);

} // namespace qkgpio::test
