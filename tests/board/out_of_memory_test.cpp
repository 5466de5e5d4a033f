// SPDX-License-Identifier: MIT
// A request whose record allocation fails: ENOMEM, the kmalloc line, the
// line and the pin-mux claim given back.
#include <optional>

#include <gmock/gmock.h>

#include "support/board_test.hpp"
#include "support/board_traits.hpp"
#include "support/fail_slab.hpp"
#include "support/gpio_holders.hpp"
#include "support/qkdemux.hpp"

namespace board {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class OutOfMemory : public BoardTest {
protected:
	void SetUp() override
	{
		BoardTest::SetUp();
		if (!slabFaultInjection())
			GTEST_SKIP() << noSlabFaultInjectionReason;
		failSlab_.emplace();
	}

	std::optional<FailSlab> failSlab_;
};

TEST_F(OutOfMemory, RequestFailsWithEnomemAndGivesTheLineBack)
{
	GpioRequestInfo info = requestInfo(audioPin, "audio", 0x1);
	info.handle = 0x5A5A5A5A;

	failSlab_->failNextAllocation();
	const long result = device_.ioctl(QK_GPIO_REQUEST, &info);
	failSlab_->stop();

	EXPECT_EQ(result, -ENOMEM);
	EXPECT_EQ(info.handle, 0x5A5A5A5Au) << "nothing is copied back";
	EXPECT_THAT(kernelLines(),
		    ElementsAre("at QkGpioApi_request() kmalloc Failed: "
				"GPIO3_13!"));
	EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"), IsEmpty());
	const auto events = QkDemux::events();
	ASSERT_EQ(events.size(), 2u) << "the pin-mux claim given back";
	EXPECT_FALSE(events[0].cancel);
	EXPECT_TRUE(events[1].cancel);
	EXPECT_EQ(events[1].raw, events[0].raw);
	device_.print();
	EXPECT_THAT(kernelLines(), IsEmpty());

	// The pin is not lost: the same request now succeeds.
	GpioRequestInfo again = requestInfo(audioPin, "audio", 0x1);
	EXPECT_EQ(device_.ioctl(QK_GPIO_REQUEST, &again), 0);
	EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"),
		    ElementsAre(109u));
}

} // namespace
} // namespace board
