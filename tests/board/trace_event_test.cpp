// SPDX-License-Identifier: MIT
// The module's trace events on a real kernel: enabled through tracefs,
// each appears in the trace with its fields.
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "qkgpio/base/hex.hpp"
#include "support/board_test.hpp"
#include "support/board_traits.hpp"
#include "support/files.hpp"
#include "support/kernel_api.hpp"
#include "support/text.hpp"

namespace board {
namespace {

using qkgpio::base::hex;
using ::testing::Contains;
using ::testing::HasSubstr;

const std::string tracefs = "/sys/kernel/tracing/";

// Turns the module's events on for the length of a test and reads them back as text from the trace
// file.
class TraceEvents : public BoardTest {
protected:
	void SetUp() override
	{
		BoardTest::SetUp();
		if (controllerSleeps())
			GTEST_SKIP() << controllerSleepsReason;
		// Comes after the skip, so a skipped test does not enable anything.
		writeFile(tracefs + "events/qk_gpio/enable", "1");
	}

	void TearDown() override
	{
		// Runs after a skipped SetUp too, where writing 0 changes nothing.
		writeFile(tracefs + "events/qk_gpio/enable", "0");
		BoardTest::TearDown();
	}

	// The module's event lines, from "qk_gpio_" on.
	static std::vector<std::string> events()
	{
		std::vector<std::string> found;
		std::istringstream trace(readFile(tracefs + "trace"));
		for (std::string line; std::getline(trace, line);) {
			// The search includes the space before the name, so at + 1 is where the name starts: a
			// line ending in ' qk_gpio_cancel: handle=0x1' gives 'qk_gpio_cancel: handle=0x1'.
			const auto at = line.find(" qk_gpio_");
			if (line.starts_with("#") || at == std::string::npos)
				continue;
			found.push_back(line.substr(at + 1));
		}
		return found;
	}
};

TEST_F(TraceEvents, EachOutcomeAppearsWithItsFields)
{
	const std::uint32_t handle = claim(audioPin, "audio");
	claim(audioPin, "AUDIO");
	GpioRequestInfo other = requestInfo(audioPin, "radio");
	// A refused request gets no handle; its event shows the value that was passed in, so a 7 can
	// be recognised below.
	other.handle = 7;
	device_.ioctl(QK_GPIO_REQUEST, &other);
	ASSERT_EQ(setDirection(handle, 0x0101), 0);
	GpioValueInfo train{handle, 2};
	ASSERT_EQ(device_.ioctl(QK_GPIO_WRITE_AUDIO_AMPLIFIER, &train), 0);
	std::uint32_t cancelled = handle;
	ASSERT_EQ(device_.ioctl(QK_GPIO_CANCEL_REQUEST, &cancelled), 0);
	// Claims GPIO2_4 from the kernel's side, which the trace tells apart by kind=1.
	ASSERT_EQ(KernelApi::call("sethigh amp 2 4 0x0"), 0);

	const std::string pin = "handle=" + hex(handle) + " pin=GPIO3_13 ";
	const auto lines = events();
	// Contains lets other events stand between the expected ones, so their order is not checked.
	EXPECT_THAT(lines, Contains("qk_gpio_request: " + pin +
				    "owner=audio kind=0 result=granted"));
	EXPECT_THAT(lines, Contains("qk_gpio_request: " + pin +
				    "owner=AUDIO kind=0 result=shared"));
	EXPECT_THAT(lines, Contains("qk_gpio_request: handle=0x7 pin=GPIO3_13 "
				    "owner=radio kind=0 "
				    "result=held by another owner"));
	EXPECT_THAT(lines, Contains("qk_gpio_train: " + pin +
				    "owner=audio kind=0 count=2"));
	EXPECT_THAT(lines, Contains("qk_gpio_cancel: " + pin +
				    "owner=audio kind=0 held=0"));
	EXPECT_THAT(lines, Contains("qk_gpio_retire: " + pin +
				    "owner=audio kind=0"));
	// Just a part is compared, as the handle of this claim is not known here.
	EXPECT_THAT(lines, Contains(HasSubstr("pin=GPIO2_4 owner=amp kind=1 "
					      "level=1 result=0")));
}

} // namespace
} // namespace board
