// SPDX-License-Identifier: MIT
#include "kernel_api.hpp"

#include <cstdio>
#include <stdexcept>

#include "files.hpp"

namespace board {
namespace {

// Passes text commands to the test module's debugfs file and parses the answers. Both request()
// and call() go through run(), which opens the file once to write and again to read; the answer
// read is taken to be that of the command just written.
const std::string callFile = "/sys/kernel/debug/qkgpio-kapi/call";

std::string run(const std::string &command)
{
	writeFile(callFile, command + "\n");
	return readFile(callFile);
}

} // namespace

std::string KernelApi::owner(const std::string &name)
{
	// Blanks separate the fields, so an empty name would vanish and the mask would move into its
	// place.
	return name.empty() ? "-" : name;
}

KernelApi::Request KernelApi::request(std::uint32_t group, std::uint32_t num,
				      const std::string &ownerName,
				      std::uint32_t mask, int kind)
{
	const std::string answer =
		run("request " + std::to_string(group) + " " +
		    std::to_string(num) + " " + owner(ownerName) + " " +
		    std::to_string(mask) + " " + std::to_string(kind));
	Request request{};
	// Both fields must convert: an answer with a result but no handle throws.
	if (std::sscanf(answer.c_str(), "result=%d handle=0x%X",
			&request.result, &request.handle) != 2)
		throw std::runtime_error("qkgpio_kapi answered: " + answer);
	return request;
}

int KernelApi::call(const std::string &command)
{
	const std::string answer = run(command);
	int result = 0;
	if (std::sscanf(answer.c_str(), "result=%d", &result) != 1)
		throw std::runtime_error("qkgpio_kapi answered: " + answer);
	return result;
}

} // namespace board
