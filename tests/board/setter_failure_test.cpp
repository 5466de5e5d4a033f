// SPDX-License-Identifier: MIT
// The one-shot setters report a line they could not drive: -1, the failing
// operations' lines, and the claim cancelled all the same.
#include <gmock/gmock.h>

#include "support/board_gpio.hpp"
#include "support/board_test.hpp"
#include "support/gpio_holders.hpp"
#include "support/kernel_api.hpp"
#include "support/qkdemux.hpp"

namespace board {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr qkgpio::Pin pin{2, 3};

// The injected error sits in the board's controller and outlives the test, so TearDown lifts it
// before the base class clears the registry and before another test uses the line.
class FailingSetter : public BoardTest,
		      public ::testing::WithParamInterface<const char *> {
protected:
	void TearDown() override
	{
		BoardGpio::fail(pin.globalLine(), 0);
		BoardTest::TearDown();
	}
};

TEST_P(FailingSetter, ReturnsMinusOneAndStillCancels)
{
	// EIO is 5, hence the "res: -5" in both kernel lines below.
	BoardGpio::fail(pin.globalLine(), EIO);

	EXPECT_EQ(KernelApi::call(std::string(GetParam()) + " amp 2 3 0x5"), -1);

	EXPECT_THAT(kernelLines(),
		    ElementsAre("at QkGpioApi_setDirection() "
				"gpiod_direction_output_raw() Failed: GPIO2_3, "
				"res: -5!",
				"at QkGpioApi_getDirection() "
				"gpiod_get_direction() Failed: GPIO2_3, res: -5!"));
	EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"), IsEmpty());
	const auto events = QkDemux::events();
	// Stops here unless there are exactly two events, the claim and its release, because the
	// checks below index both.
	ASSERT_EQ(events.size(), 2u);
	EXPECT_FALSE(events[0].cancel);
	EXPECT_EQ(events[0].kernel, 1);
	EXPECT_TRUE(events[1].cancel);
	// Pin-mux names count eight pins to a letter, so pin 3 of group 2 is A3.
	EXPECT_EQ(events[1].pin, "GPIO2_A3");
}

INSTANTIATE_TEST_SUITE_P(Board, FailingSetter,
			 ::testing::Values("sethigh", "setlow"),
			 [](const auto &info) { return std::string(info.param); });

} // namespace
} // namespace board
