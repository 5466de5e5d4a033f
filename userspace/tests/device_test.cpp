// SPDX-License-Identifier: MIT
// Device on a file that is not the control device: /dev/null opens, and
// answers every command with ENOTTY. That is a failure of the system,
// std::system_error in the generic category, and never a refusal
// (qkgpio::Error): the message names the command and the file.
#include <cerrno>
#include <functional>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "qkgpio/claim.hpp"
#include "qkgpio/error.hpp"
#include "qkgpio/raw.hpp"

namespace {

using qkgpio::Device;
using qkgpio::Direction;
using qkgpio::Level;

TEST(Device, AFileThatIsNotTheDeviceFailsAsTheSystemNotAsARefusal)
{
	const Device device("/dev/null");
	struct Case {
		std::string what;
		std::function<void()> call;
	};
	const Case cases[] = {
		{"request of GPIO3_B5",
		 [&] { (void)device.claim({3, 13}, "audio"); }},
		{"cancel of handle 0x1", [&] { device.cancel(1); }},
		{"direction query of handle 0x1", [&] { device.direction(1); }},
		{"direction change of handle 0x1",
		 [&] { device.setDirection(1, Direction::output); }},
		{"read of handle 0x1", [&] { device.read(1); }},
		{"write of handle 0x1", [&] { device.write(1, Level::high); }},
		{"amplifier pulse train of handle 0x1",
		 [&] { device.sendAmplifierPulses(1, 2); }},
		{"group read of handle 0x1", [&] { device.readGroup(1); }},
		{"group write of handle 0x1", [&] { device.writeGroup(1, 0); }},
		{"edge watch of handle 0x1",
		 [&] {
			 GpioWatchRequest request{};
			 request.handle = 1;
			 (void)device.watchEdges(request);
		 }},
		{"bias change of handle 0x1",
		 [&] { device.setBias(1, qkgpio::Bias::pullUp); }},
		{"print", [&] { device.print(); }},
		{"clear", [&] { device.clear(); }},
	};
	for (const auto &c : cases) {
		try {
			c.call();
			ADD_FAILURE() << c.what << ": no error";
		} catch (const qkgpio::Error &error) {
			ADD_FAILURE() << c.what << ": a refusal: " << error.what();
		} catch (const std::system_error &error) {
			EXPECT_EQ(error.code(),
				  std::error_code(ENOTTY, std::generic_category()))
				<< c.what;
			EXPECT_EQ(std::string(error.what()),
				  c.what + " through /dev/null: " +
					  std::generic_category().message(ENOTTY));
		}
	}
}

} // namespace
