// The board's controller in its sleeping mode (booted with
// qkboard_gpio.sleeping=1), as an I2C or SPI expander's driver behaves:
// the amplifier train, whose pulses need interrupts masked, is refused.
// Only the sleeping runs run these tests; the others skip them.
#include <cerrno>

#include <gmock/gmock.h>

#include "qkgpio/observe/gpio_trace.hpp"
#include "support/board_gpio.hpp"
#include "support/board_test.hpp"
#include "support/board_traits.hpp"

namespace board {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::uint32_t audioLine = 109;

class SleepingController : public BoardTest {
protected:
	void SetUp() override
	{
		BoardTest::SetUp();
		if (!controllerSleeps())
			GTEST_SKIP() << "the board's controller does not sleep "
					"(the sleeping runs boot with "
					"qkboard_gpio.sleeping=1)";
	}
};

// Every count is refused with its own line, and the line, an output left
// high, sees no level change and no direction change.
TEST_F(SleepingController, RefusesTheTrainAndLeavesTheLineAlone)
{
	const std::uint32_t handle = claim(audioPin, "audio");
	ASSERT_EQ(setDirection(handle, 0x0101), 0);
	qkgpio::observe::GpioTrace trace;

	for (const std::uint32_t count : {0u, 1u, 2u, 4u}) {
		GpioValueInfo info{handle, count};
		EXPECT_EQ(device_.ioctl(QK_GPIO_WRITE_AUDIO_AMPLIFIER, &info),
			  -EPERM)
			<< "count " << count;
		EXPECT_THAT(kernelLines(),
			    ElementsAre("at QkGpioApi_write(), Line can sleep: "
					"GPIO3_13 <WARNING>!"))
			<< "count " << count;
	}

	EXPECT_THAT(trace.events(audioLine), IsEmpty());
	const auto state = BoardGpio::line(audioLine);
	EXPECT_TRUE(state.output);
	EXPECT_EQ(state.level, 1);
}

} // namespace
} // namespace board
