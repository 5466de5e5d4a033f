// SPDX-License-Identifier: MIT
// A line that another consumer holds through the GPIO character device.
#include <gmock/gmock.h>

#include "support/board_test.hpp"
#include "support/cdev_line.hpp"
#include "support/gpio_holders.hpp"
#include "support/qkdemux.hpp"

namespace board {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class HeldLine : public BoardTest {};

TEST_F(HeldLine, RequestIsRefusedWithTheGpioRequestLine)
{
	{
		const CdevLine held(audioPin.globalLine(), "other-consumer");
		ASSERT_THAT(GpioHolders::linesLabelled("other-consumer"),
			    ElementsAre(109u));

		GpioRequestInfo info = requestInfo(audioPin, "audio", 0x1);
		EXPECT_EQ(device_.ioctl(QK_GPIO_REQUEST, &info), -EPERM);

		EXPECT_THAT(kernelLines(),
			    ElementsAre("at QkGpioApi_request() gpio_request() "
					"Failed: GPIO3_13, res: -16!"));
		EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"),
			    IsEmpty());
		const auto events = QkDemux::events();
		ASSERT_EQ(events.size(), 1u) << "the pin-mux claim stays";
		EXPECT_FALSE(events[0].cancel);
		device_.print();
		EXPECT_THAT(kernelLines(), IsEmpty());
	}
	// Once the other consumer lets go, the line can be claimed.
	claim(audioPin, "audio", 0x1);
	EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"),
		    ElementsAre(109u));
}

} // namespace
} // namespace board
