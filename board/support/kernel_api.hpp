// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace board {

// QkGpio's exported functions, called from the test module qkgpio_kapi.
class KernelApi {
public:
	struct Request {
		int result;
		std::uint32_t handle;
	};

	// QkGpioApi_request with the caller kind; owner "" is the empty name.
	static Request request(std::uint32_t group, std::uint32_t num,
			       const std::string &owner, std::uint32_t mask,
			       int kind);
	// Any other command of the module, e.g. "read 0x5" or
	// "sethigh audio 3 13 0x1"; returns the function's result.
	static int call(const std::string &command);
	static std::string owner(const std::string &name);
};

} // namespace board
