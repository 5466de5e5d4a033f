// SPDX-License-Identifier: MIT
// Codes that are not exactly one of the eleven commands fail silently.
#include <cstring>

#include <gmock/gmock.h>

#include "support/board_test.hpp"
#include "support/gpio_holders.hpp"
#include "support/qkdemux.hpp"

namespace board {
namespace {

using ::testing::IsEmpty;

class UnknownCode : public BoardTest,
		    public ::testing::WithParamInterface<unsigned long> {};

TEST_P(UnknownCode, FailsWithEpermAndDoesNothing)
{
	// A valid request record, so that a code taken for a request would
	// show as a claim.
	GpioRequestInfo info = requestInfo(audioPin, "audio", 0x1);
	const GpioRequestInfo sent = info;

	EXPECT_EQ(device_.ioctl(GetParam(), &info), -EPERM);

	EXPECT_EQ(std::memcmp(&info, &sent, sizeof(info)), 0);
	EXPECT_THAT(kernelLines(), IsEmpty());
	EXPECT_THAT(QkDemux::events(), IsEmpty());
	EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
	Board, UnknownCode,
	::testing::Values(0xC0204701ul, // request with the read direction
			  0x40204700ul, // number 0
			  0x4020470Cul, // number 12
			  0x40084701ul, // request with another size
			  0x00004709ul, // print without size and direction
			  0x80084705ul, // read with the read direction only
			  0x40204801ul, // another type
			  0x0ul),
	[](const auto &info) {
		char name[16];
		std::snprintf(name, sizeof(name), "Code%08lX", info.param);
		return std::string(name);
	});

} // namespace
} // namespace board
