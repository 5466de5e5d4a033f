// SPDX-License-Identifier: MIT
// QK_GPIO_WRITE_AUDIO_AMPLIFIER: the edges of the pulse train and the
// interrupt masking around them, read from gpiolib's trace events.
#include <gmock/gmock.h>

#include "qkgpio/observe/gpio_trace.hpp"
#include "support/board_gpio.hpp"
#include "support/board_test.hpp"
#include "support/board_traits.hpp"

namespace board {
namespace {

using qkgpio::observe::GpioEvent;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::uint32_t audioLine = 109;
constexpr std::int64_t lowPeriodUs = 2000;

class PulseTrain : public BoardTest {
protected:
	void SetUp() override
	{
		BoardTest::SetUp();
		if (controllerSleeps())
			GTEST_SKIP() << controllerSleepsReason;
		handle_ = claim(audioPin, "audio");
	}

	long pulses(std::uint32_t count)
	{
		GpioValueInfo info{handle_, count};
		return device_.ioctl(QK_GPIO_WRITE_AUDIO_AMPLIFIER, &info);
	}

	std::uint32_t handle_ = 0;
};

struct TrainCase {
	std::uint32_t count;
	int pulses;
};

class PulseCount : public PulseTrain,
		   public ::testing::WithParamInterface<TrainCase> {};

TEST_P(PulseCount, DrivesLowThenSendsTheCountedPulsesAndEndsHigh)
{
	const TrainCase train = GetParam();
	// Start high, so that the train has to drive the line low first.
	ASSERT_EQ(setDirection(handle_, 0x0101), 0);
	qkgpio::observe::GpioTrace trace;

	ASSERT_EQ(pulses(train.count), 0);

	std::vector<GpioEvent> sets;
	for (const auto &event : trace.events(audioLine))
		if (event.kind == GpioEvent::Kind::setValue)
			sets.push_back(event);
	// low, then 'pulses' rising edges with a falling edge between each.
	const std::size_t expected =
		train.pulses == 0 ? 1 : 2 * static_cast<std::size_t>(train.pulses);
	ASSERT_EQ(sets.size(), expected);
	EXPECT_EQ(sets[0].value, 0);
	EXPECT_FALSE(sets[0].irqsOff) << "the line is driven low unmasked";
	for (std::size_t i = 1; i < sets.size(); ++i) {
		EXPECT_EQ(sets[i].value, i % 2 ? 1 : 0) << "set " << i;
		// Count 1 never masks; 2 and more mask over every pulse, but
		// on PREEMPT_RT.
		EXPECT_EQ(sets[i].irqsOff, train.pulses >= 2 && !preemptRt())
			<< "set " << i;
	}
	if (train.pulses > 0) {
		EXPECT_GE(sets[1].timeUs - sets[0].timeUs, lowPeriodUs)
			<< "the first rising edge follows a sleep of 2 ms";
	}
	EXPECT_EQ(BoardGpio::line(audioLine).level, train.pulses > 0 ? 1 : 0);
	EXPECT_THAT(kernelLines(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
	Board, PulseCount,
	::testing::Values(TrainCase{0, 0}, TrainCase{1, 1}, TrainCase{2, 2},
			  TrainCase{3, 3}, TrainCase{4, 4}, TrainCase{5, 4},
			  TrainCase{100, 4}, TrainCase{0xFFFFFFFF, 4}),
	[](const auto &info) {
		return "Count" + std::to_string(info.param.count);
	});

TEST_F(PulseTrain, IsRefusedOnAnInputLineWithoutTouchingIt)
{
	ASSERT_EQ(setDirection(handle_, 0x0100), 0);
	qkgpio::observe::GpioTrace trace;

	EXPECT_EQ(pulses(3), -EPERM);

	EXPECT_THAT(kernelLines(),
		    ElementsAre("at QkGpioApi_write(), Dir is IN: GPIO3_13 "
				"<WARNING>!"));
	EXPECT_THAT(trace.events(audioLine), IsEmpty());
}

} // namespace
} // namespace board
