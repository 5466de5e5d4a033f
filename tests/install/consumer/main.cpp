// SPDX-License-Identifier: MIT
// A small application on the installed library: prints the library's
// version, then (unless given --version) claims a line, drives it, finds
// its claim in the listing and lets the claim object cancel it.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include <qkgpio/qkgpio.hpp>

namespace {

bool listed(const qkgpio::Device &device, std::uint32_t handle)
{
	for (const auto &claim : device.claims())
		if (claim.handle == handle && claim.owner == "consumer")
			return true;
	return false;
}

int drive()
{
	const qkgpio::Device device;
	const qkgpio::Pin pin = qkgpio::Pin::parse("GPIO2_A7");
	std::uint32_t handle = 0;
	{
		const qkgpio::Claim claim = device.claim(
			pin, "consumer", 0, qkgpio::OnDestruction::cancel);
		handle = claim.handle();
		claim.setDirection(qkgpio::Direction::output,
				   qkgpio::Level::high);
		if (claim.read() != qkgpio::Level::high || !listed(device, handle)) {
			std::puts("the claim does not show as driven and listed");
			return 1;
		}
	}
	if (listed(device, handle)) {
		std::puts("the claim stands after its object was destroyed");
		return 1;
	}
	std::printf("claimed %s, drove it high, found it listed, cancelled it\n",
		    pin.muxName().c_str());
	return 0;
}

} // namespace

int main(int argc, char **argv)
{
	std::printf("qkgpio %s\n", std::string(qkgpio::version()).c_str());
	if (argc > 1 && std::string_view(argv[1]) == "--version")
		return 0;
	try {
		return drive();
	} catch (const std::exception &error) {
		std::printf("failed: %s\n", error.what());
		return 1;
	}
}
