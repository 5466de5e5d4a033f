// SPDX-License-Identifier: MIT
// One registry for every open file and process: handles work through any
// open of the device, and closing a file or ending a process cancels
// nothing.
#include <gmock/gmock.h>

#include <unistd.h>

#include "support/board_gpio.hpp"
#include "support/board_test.hpp"
#include "support/child_process.hpp"
#include "support/gpio_holders.hpp"
#include "support/text.hpp"

namespace board {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Global lines run 32 to a group: 3 * 32 + 13 = 109.
constexpr std::uint32_t audioLine = 109;

class Sharing : public BoardTest {};

TEST_F(Sharing, HandleWorksThroughAnotherOpenAfterTheFirstIsClosed)
{
	std::uint32_t handle = 0;
	{
		const qkgpio::Device first;
		// The bare handle outlives this block, while both devices close at its end. The claim must
		// still hold the line afterwards.
		handle = first.claim(audioPin, "audio").detach();
		const qkgpio::Device second;
		second.setDirection(handle, qkgpio::Direction::output,
				    qkgpio::Level::high);
	}
	EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"),
		    ElementsAre(audioLine));
	// This open took no part in the claim; the number alone has to be enough.
	const qkgpio::Device third;
	EXPECT_EQ(third.read(handle), qkgpio::Level::high);
	third.write(handle, qkgpio::Level::low);
	EXPECT_EQ(BoardGpio::line(audioLine).level, 0);
	// Closing the device would leave the claim standing, so the test ends it by handle.
	third.cancel(handle);
	EXPECT_THAT(kernelLines(), IsEmpty());
}

TEST_F(Sharing, AnotherProcessDrivesTheLineAndReusesTheClaim)
{
	const std::uint32_t handle = claim(audioPin, "audio", 0x1);

	const int status = runInChild([handle] {
		const qkgpio::Device device;
		device.setDirection(handle, qkgpio::Direction::output,
				    qkgpio::Level::high);
		// The same pin and owner give the same handle, in any process.
		GpioRequestInfo info = requestInfo(audioPin, "Audio", 0x2);
		// Each outcome has its own exit status: 1 for a refused request, 2 for a handle that
		// differs from the parent's.
		if (device.ioctl(QK_GPIO_REQUEST, &info) != 0)
			return 1;
		return info.handle == handle ? 0 : 2;
	});

	EXPECT_EQ(status, 0);
	EXPECT_EQ(BoardGpio::line(audioLine).level, 1);
	EXPECT_EQ(device_.read(handle), qkgpio::Level::high);
	device_.print();
	// The record keeps what the first request gave it: the parent's process, the spelling "audio"
	// and mask 0x1. The child's "Audio" and 0x2 leave no trace.
	EXPECT_THAT(kernelLines(),
		    ElementsAre(dumpLine("GpioRequestMgr_destroy()", audioPin,
					 "audio", 0x1, handle)));
}

TEST_F(Sharing, ClaimOfAnEndedProcessStandsUntilCancelled)
{
	int pipeFds[2];
	// The pipe is made before the child starts so that both sides share it. Its buffer keeps the
	// handle after the child has ended.
	ASSERT_EQ(::pipe(pipeFds), 0);
	const int status = runInChild([&pipeFds] {
		const qkgpio::Device device;
		const std::uint32_t handle =
			device.claim({2, 5}, "child", 0x8).detach();
		const ssize_t sent = ::write(pipeFds[1], &handle, sizeof(handle));
		return sent == sizeof(handle) ? 0 : 1;
	});
	std::uint32_t handle = 0;
	ASSERT_EQ(::read(pipeFds[0], &handle, sizeof(handle)),
		  static_cast<ssize_t>(sizeof(handle)));
	::close(pipeFds[0]);
	::close(pipeFds[1]);
	ASSERT_EQ(status, 0);

	EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"),
		    ElementsAre(69u));
	device_.print();
	const auto lines = kernelLines();
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_THAT(lines[0], ::testing::HasSubstr("GPIO2_5, process:"));
	// The comma closes the number: without it, a parent with tgid 12 would also match a child's
	// "tgid:123,".
	EXPECT_THAT(lines[0], ::testing::Not(::testing::HasSubstr(
				      "tgid:" + std::to_string(getpid()) + ",")))
		<< "the record names the child";
	EXPECT_THAT(lines[0],
		    ::testing::EndsWith(board::format(
			    "aOwnerName:child, DemuxCtrlMask: 0x8, handle: 0x%X.",
			    handle)));

	device_.cancel(handle);
	EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"), IsEmpty());
}

} // namespace
} // namespace board
