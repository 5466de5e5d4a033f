// SPDX-License-Identifier: MIT
// Direction, read, write, the group commands, print and clear through the
// device, checked against the board's GPIO controller.
#include <algorithm>
#include <cerrno>

#include <gmock/gmock.h>

#include "qkgpio/test/direction_values.hpp"
#include "qkgpio/base/hex.hpp"
#include "qkgpio/observe/gpio_trace.hpp"
#include "support/board_gpio.hpp"
#include "support/board_test.hpp"
#include "support/board_traits.hpp"
#include "support/gpio_holders.hpp"
#include "support/qkdemux.hpp"
#include "support/text.hpp"

namespace board {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test sends ioctls through the device and compares the result, the value copied back and the
// kernel log with what the controller shows for the line. LineOps claims audioPin before each
// test, and its tests act on that claim through handle_; UnknownHandle makes and cancels a claim
// of its own to get a stale handle. kernelLines() also empties the log, so a call whose result is
// dropped sets a clean start for the next check. The line number follows from 32 lines a group:
// GPIO3_13 is 3 * 32 + 13 = 109.
constexpr std::uint32_t audioLine = 109;

class LineOps : public BoardTest {
protected:
	void SetUp() override
	{
		// The claim needs what the base fixture sets up, so this goes first. The owner "audio" and
		// mask 0x1 come back in the dump lines and pin-mux records that tests below expect.
		BoardTest::SetUp();
		handle_ = claim(audioPin, "audio", 0x1);
	}

	// Returns the raw ioctl result: 0, 1 or 2 as an answer, or a negative errno. The struct is
	// handed out whatever the result, so a test can check the value copied back after a failure
	// too.
	long valueCommand(unsigned long code, std::uint32_t value,
			  GpioValueInfo *copiedBack = nullptr)
	{
		GpioValueInfo info{handle_, value};
		const long result = device_.ioctl(code, &info);
		if (copiedBack)
			*copiedBack = info;
		return result;
	}

	std::uint32_t handle_ = 0;
};

using qkgpio::test::DirectionValue;

class DirectionSet : public LineOps,
		     public ::testing::WithParamInterface<DirectionValue> {};

// The low byte chooses output or input and the next byte the level: 0x0101 is output high, 0x0001
// output low, and 0x0100 an input, whose level byte has no effect.
TEST_P(DirectionSet, TakesTheDirectionFromByteZeroAndTheLevelFromByteOne)
{
	const DirectionValue wanted = GetParam();
	BoardGpio::pull(audioLine, 1); // so that an input reads high

	EXPECT_EQ(setDirection(handle_, wanted.value), 0);

	const auto line = BoardGpio::line(audioLine);
	EXPECT_EQ(line.output, wanted.output);
	EXPECT_EQ(line.level, wanted.output ? wanted.level : 1);
	GpioValueInfo back{};
	// 0x55 is neither answer, so a 0 or 1 in back.value must have been written by the driver.
	EXPECT_EQ(valueCommand(QK_GPIO_DIRECTION_GET, 0x55, &back),
		  wanted.output ? 1 : 0);
	EXPECT_EQ(back.handle, handle_);
	EXPECT_EQ(back.value, wanted.output ? 1u : 0u);
	EXPECT_THAT(kernelLines(), IsEmpty());
	BoardGpio::pull(audioLine, 0);
}

INSTANTIATE_TEST_SUITE_P(
	Board, DirectionSet, ::testing::ValuesIn(qkgpio::test::directionValues),
	[](const auto &info) { return std::string(info.param.name); });

TEST_F(LineOps, ReadReturnsTheLevelAndCopiesItBack)
{
	struct Case {
		std::uint32_t direction;
		int pulled;
		long level;
	};
	// The outputs are pulled against the level they drive, so a read that followed the pull would
	// fail: 0x0101 pulled to 0 must read 1. The two inputs must follow the pull.
	const Case cases[] = {
		{0x0101, 0, 1}, {0x0001, 1, 0}, {0x0000, 1, 1}, {0x0000, 0, 0}};
	for (const Case &c : cases) {
		BoardGpio::pull(audioLine, c.pulled);
		ASSERT_EQ(setDirection(handle_, c.direction), 0);
		GpioValueInfo back{};
		EXPECT_EQ(valueCommand(QK_GPIO_READ, 0x77, &back), c.level)
			<< "direction value " << qkgpio::base::hex(c.direction)
			<< ", input pulled to " << c.pulled;
		EXPECT_EQ(back.value, static_cast<std::uint32_t>(c.level));
		EXPECT_EQ(back.handle, handle_);
	}
	EXPECT_THAT(kernelLines(), IsEmpty());
}

TEST_F(LineOps, WriteHandsTheRawValueToGpiolib)
{
	ASSERT_EQ(setDirection(handle_, 0x0001), 0);
	// Started after the direction is set, so that only the two writes are among the events counted
	// below.
	qkgpio::observe::GpioTrace trace;

	EXPECT_EQ(valueCommand(QK_GPIO_WRITE, 2), 0);
	EXPECT_EQ(BoardGpio::line(audioLine).level, 1);
	EXPECT_EQ(valueCommand(QK_GPIO_WRITE, 0), 0);
	EXPECT_EQ(BoardGpio::line(audioLine).level, 0);

	// gpiolib takes the level as a bool: 2 reaches the line as high.
	const auto events = trace.events(audioLine);
	// An assertion that stops the test, since the lines below index both events.
	ASSERT_EQ(events.size(), 2u);
	EXPECT_EQ(events[0].kind, qkgpio::observe::GpioEvent::Kind::setValue);
	EXPECT_EQ(events[0].value, 1);
	EXPECT_EQ(events[1].value, 0);
	EXPECT_THAT(kernelLines(), IsEmpty());
}

TEST_F(LineOps, WriteIsRefusedOnAnInputLine)
{
	// Byte zero is 0, so the line is an input although the level byte is 1.
	ASSERT_EQ(setDirection(handle_, 0x0100), 0);
	qkgpio::observe::GpioTrace trace;

	EXPECT_EQ(valueCommand(QK_GPIO_WRITE, 1), -EPERM);

	EXPECT_THAT(kernelLines(),
		    ElementsAre("at QkGpioApi_write(), Dir is IN: GPIO3_13 "
				"<WARNING>!"));
	// The refusal comes before gpiolib is asked to set anything.
	EXPECT_THAT(trace.events(audioLine), IsEmpty());
	EXPECT_FALSE(BoardGpio::line(audioLine).output);
}

// A controller whose calls fail is reported as failing: read and get
// direction answer 2, write and the pulse train refuse the line, set
// direction refuses the change, and each failure names the call and errno.
TEST_F(LineOps, ControllerFailuresAreReportedAsFailures)
{
	if (controllerSleeps())
		GTEST_SKIP() << controllerSleepsReason;
	// Output high is set while the controller still works; it is the state that must survive the
	// failed calls.
	ASSERT_EQ(setDirection(handle_, 0x0101), 0);
	BoardGpio::fail(audioLine, EIO);

	GpioValueInfo read{}, direction{};
	EXPECT_EQ(valueCommand(QK_GPIO_READ, 0, &read), 2);
	EXPECT_EQ(valueCommand(QK_GPIO_DIRECTION_GET, 0, &direction), 2);
	// Write and the pulse train ask for the direction first and stop when that fails. With the
	// get-direction command before them, that makes three directionFailed lines.
	EXPECT_EQ(valueCommand(QK_GPIO_WRITE, 0), -EPERM);
	EXPECT_EQ(valueCommand(QK_GPIO_WRITE_AUDIO_AMPLIFIER, 1), -EPERM);
	EXPECT_EQ(setDirection(handle_, 0x0001), -EPERM);
	EXPECT_EQ(setDirection(handle_, 0x0000), -EPERM);
	// Log and line state are taken while the fault is still on, and the fault is lifted before any
	// check of them.
	const auto lines = kernelLines();
	const auto state = BoardGpio::line(audioLine);
	BoardGpio::fail(audioLine, 0);

	EXPECT_EQ(read.value, 2u);
	EXPECT_EQ(direction.value, 2u);
	const std::string directionFailed =
		"at QkGpioApi_getDirection() gpiod_get_direction() Failed: "
		"GPIO3_13, res: -5!";
	EXPECT_THAT(lines,
		    ElementsAre("at QkGpioApi_read() gpiod_get_raw_value() "
				"Failed: GPIO3_13, res: -5!",
				directionFailed, directionFailed,
				directionFailed,
				"at QkGpioApi_setDirection() "
				"gpiod_direction_output_raw() Failed: "
				"GPIO3_13, res: -5!",
				"at QkGpioApi_setDirection() "
				"gpiod_direction_input() Failed: GPIO3_13, "
				"res: -5!"));
	EXPECT_TRUE(state.output) << "no failed call changed the line";
	EXPECT_EQ(state.level, 1);
	EXPECT_EQ(valueCommand(QK_GPIO_READ, 0), 1) << "working again";
}

struct UnknownHandleCase {
	const char *name;
	unsigned long code;
	long result;
	const char *line; // format with the handle
};

class UnknownHandle : public BoardTest,
		      public ::testing::WithParamInterface<UnknownHandleCase> {
};

TEST_P(UnknownHandle, GetsTheNotOccupiedLineAndTheFailureResult)
{
	const UnknownHandleCase c = GetParam();
	const std::uint32_t cancelled = claim(audioPin, "audio");
	device_.cancel(cancelled);
	// Zero, a handle that was valid until its cancel, and a large number this test was never
	// given.
	const std::uint32_t handles[] = {0, cancelled, 0x7FFFFFFF};

	for (const std::uint32_t handle : handles) {
		// Drops the lines of the previous handle, so that exactly one line is expected for each.
		kernelLines();
		GpioValueInfo info{handle, 0x0101};
		EXPECT_EQ(device_.ioctl(c.code, &info), c.result)
			<< "handle " << qkgpio::base::hex(handle);
		// Only read and get direction answer 2; their info.value starts as 0x0101, so a 2 there
		// was copied back.
		if (c.result == 2) {
			EXPECT_EQ(info.value, 2u) << "2 is copied back";
		}
		EXPECT_THAT(kernelLines(), ElementsAre(format(c.line, handle)));
	}
	EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
	Board, UnknownHandle,
	::testing::Values(
		UnknownHandleCase{"Read", QK_GPIO_READ, 2,
				  "at QkGpioApi_read() Gpio is not Occupied "
				  "<Error>, handle: 0x%X!"},
		UnknownHandleCase{"DirectionGet", QK_GPIO_DIRECTION_GET, 2,
				  "at QkGpioApi_getDirection() Gpio is not "
				  "Occupied, handle: 0x%X!"},
		UnknownHandleCase{"DirectionSet", QK_GPIO_DIRECTION_SET, -EPERM,
				  "at QkGpioApi_setDirection() Gpio is not "
				  "Occupied <Error>, handle: 0x%X!"},
		UnknownHandleCase{"Write", QK_GPIO_WRITE, -EPERM,
				  "at QkGpioApi_write() Gpio is not Occupied "
				  "<Error>, handle: 0x%X!"},
		UnknownHandleCase{"AmplifierPulses",
				  QK_GPIO_WRITE_AUDIO_AMPLIFIER, -EPERM,
				  "at QkGpioApi_write() Gpio is not Occupied "
				  "<Error>, handle: 0x%X!"},
		UnknownHandleCase{"Cancel", QK_GPIO_CANCEL_REQUEST, -EPERM,
				  "at QkGpioApi_cancelRequest() Gpio is not "
				  "Occupied, handle: 0x%X!"}),
	[](const auto &info) { return std::string(info.param.name); });

// The standing claim's handle is among them, which shows that the refusal does not depend on the
// handle.
TEST_F(LineOps, GroupCommandsAreRefusedForAnyHandle)
{
	for (const std::uint32_t handle : {handle_, 0u, 0xDEADBEEFu}) {
		GpioValueInfo info{handle, 0x1234};
		EXPECT_EQ(device_.ioctl(QK_GPIO_GROUP_READ, &info), -EPERM);
		EXPECT_EQ(info.value, 0x1234u) << "nothing is copied back";
		EXPECT_EQ(device_.ioctl(QK_GPIO_GROUP_WRITE, &info), -EPERM);
		EXPECT_THAT(kernelLines(),
			    ElementsAre("@QkGpioApi_readGroup(), gpiolib mode "
					"not support ReadGroup",
					"@QkGpioApi_writeGroup(), gpiolib mode "
					"not support WriteGroup"));
	}
}

TEST_F(LineOps, PrintListsNewestFirst)
{
	// Claimed after "audio", so it must be listed first. The mask has all its bits set, to show
	// that it is printed as unsigned hex in full.
	const std::uint32_t video = claim({1, 8}, "video", 0xFFFFFFFF);
	kernelLines();

	device_.print();

	EXPECT_THAT(kernelLines(),
		    ElementsAre(dumpLine("GpioRequestMgr_destroy()", {1, 8},
					 "video", 0xFFFFFFFF, video),
				dumpLine("GpioRequestMgr_destroy()", audioPin,
					 "audio", 0x1, handle_)));
}

TEST_F(LineOps, PrintOfAnEmptyRegistryWritesNothing)
{
	device_.cancel(handle_);
	kernelLines();
	std::uint32_t unused = 0;
	EXPECT_EQ(device_.ioctl(QK_GPIO_PRINT, &unused), 0);
	EXPECT_THAT(kernelLines(), IsEmpty());
}

TEST_F(LineOps, ClearDropsDeviceClaimsAndGivesBackTheirLines)
{
	const std::uint32_t video = claim({1, 8}, "video", 0x3);
	kernelLines();
	// Forgets the pin-mux events of the two claims, so that only the releases made by the clear
	// are counted.
	QkDemux::clear();

	std::uint32_t unused = 0;
	EXPECT_EQ(device_.ioctl(QK_GPIO_CLEAR, &unused), 0);

	EXPECT_THAT(kernelLines(), IsEmpty());
	EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"), IsEmpty());
	auto events = QkDemux::events();
	ASSERT_EQ(events.size(), 2u);
	// The order of the releases is left open: sorting by pin puts GPIO1_B0 before GPIO3_B5. The
	// letter and digit come from the pin number by eights: 8 is B0, 13 is 8 + 5, so B5.
	std::sort(events.begin(), events.end(),
		  [](const auto &a, const auto &b) { return a.pin < b.pin; });
	EXPECT_TRUE(events[0].cancel);
	EXPECT_EQ(events[0].raw, QkDemux::record("GPIO1_B0", "video", 0x3));
	EXPECT_TRUE(events[1].cancel);
	EXPECT_EQ(events[1].raw, QkDemux::record("GPIO3_B5", "audio", 0x1));

	// The old handles name nothing after the clear, hence the answer 2. Each of these calls logs a
	// line, which is dropped before the new claims are checked to log none.
	for (const std::uint32_t handle : {handle_, video}) {
		GpioValueInfo info{handle, 0};
		EXPECT_EQ(device_.ioctl(QK_GPIO_DIRECTION_GET, &info), 2);
	}
	kernelLines();
	// The pins can be claimed again, by anyone.
	claim(audioPin, "radio");
	claim({1, 8}, "radio");
	EXPECT_THAT(kernelLines(), IsEmpty());
}

} // namespace
} // namespace board
