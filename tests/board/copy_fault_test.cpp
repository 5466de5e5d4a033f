// SPDX-License-Identifier: MIT
// Commands whose records cannot be copied: NULL, an unmapped page, a
// read-only page for the copy-backs, and records that run into a hole.
#include <cstring>

#include <gmock/gmock.h>

#include "qkgpio/observe/gpio_trace.hpp"
#include "qkgpio/test/copy_faults.hpp"
#include "support/bad_memory.hpp"
#include "support/board_gpio.hpp"
#include "support/board_test.hpp"
#include "support/gpio_holders.hpp"
#include "support/qkdemux.hpp"
#include "support/text.hpp"

namespace board {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// GPIO3_13, named GPIO3_B5 in the pin-mux records: 3 * 32 + 13 = 109.
constexpr std::uint32_t audioLine = 109;

using CopyInCase = qkgpio::test::CopyIn;

// The parameter type in qkgpio::test has this fixture's name, so the alias above keeps the two
// apart.
class CopyIn : public BoardTest,
	       public ::testing::WithParamInterface<CopyInCase> {
protected:
	BadMemory memory_;
};

// The copy-failure texts have no line end: the kernel log shows such a line
// only once the next record arrives.
TEST_P(CopyIn, FailsWithItsTextAndLeavesEverythingAsItWas)
{
	const CopyInCase c = GetParam();
	const std::uint32_t handle = claim(audioPin, "audio");
	// 0x0001 makes the line an output at low, where 0x0101 would drive it high. The checks after
	// the loop look for this state.
	ASSERT_EQ(setDirection(handle, 0x0001), 0);
	QkDemux::clear();
	// Reading the log also empties it, so the setup's lines cannot count as the failing command's.
	kernelLines();

	for (void *address : {static_cast<void *>(nullptr), memory_.unmapped()}) {
		EXPECT_EQ(device_.ioctl(c.code, address), -EPERM)
			<< "address " << address;
		// This has to come before kernelLines(), which collects the unfinished text and would
		// leave nothing pending to look at.
		EXPECT_THAT(log_.pending(), Not(Contains(c.line)))
			<< "the text ends without a line end";
		EXPECT_THAT(kernelLines(), ElementsAre(c.line));
	}
	EXPECT_THAT(QkDemux::events(), IsEmpty());
	EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"),
		    ElementsAre(audioLine));
	const auto line = BoardGpio::line(audioLine);
	EXPECT_TRUE(line.output);
	EXPECT_EQ(line.level, 0);
	EXPECT_EQ(device_.read(handle), qkgpio::Level::low);
}

// One case runs for each entry of the shared table, which supplies the command code, the expected
// text and the test's name.
INSTANTIATE_TEST_SUITE_P(
	Board, CopyIn, ::testing::ValuesIn(qkgpio::test::copyIns),
	[](const auto &info) { return std::string(info.param.name); });

class CopyFault : public BoardTest {
protected:
	BadMemory memory_;
};

TEST_F(CopyFault, PrintAndClearNeverTouchTheirArgument)
{
	claim(audioPin, "audio");
	kernelLines();
	for (void *address : {static_cast<void *>(nullptr), memory_.unmapped()}) {
		// With one claim standing, a print logs one line, whatever the address.
		EXPECT_EQ(device_.ioctl(QK_GPIO_PRINT, address), 0);
		EXPECT_THAT(kernelLines(), ::testing::SizeIs(1));
	}
	EXPECT_EQ(device_.ioctl(QK_GPIO_CLEAR, memory_.unmapped()), 0);
	// A print that logs nothing shows that no claim is left, which the clear's result of 0 alone
	// would not.
	EXPECT_EQ(device_.ioctl(QK_GPIO_PRINT, nullptr), 0);
	EXPECT_THAT(kernelLines(), IsEmpty()) << "the clear ran";
}

TEST_F(CopyFault, RequestIntoAReadOnlyRecordClaimsButCannotTellTheHandle)
{
	auto *record = memory_.readOnly(requestInfo(audioPin, "audio", 0x1));

	EXPECT_EQ(device_.ioctl(QK_GPIO_REQUEST, record), -EPERM);

	EXPECT_THAT(kernelLines(),
		    ElementsAre(qkgpio::test::copyBackLine(QK_GPIO_REQUEST)));
	// The handle went in as 0 and is still 0, so the caller has no handle to cancel with.
	EXPECT_EQ(record->handle, 0u);
	EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"),
		    ElementsAre(audioLine));
	// The claim stands: the same owner learns its handle by asking again.
	const std::uint32_t handle = claim(audioPin, "audio");
	// A single line in the dump shows that the second request joined the standing claim instead of
	// adding another.
	device_.print();
	EXPECT_THAT(kernelLines(),
		    ElementsAre(dumpLine("GpioRequestMgr_destroy()", audioPin,
					 "audio", 0x1, handle)));
}

TEST_F(CopyFault, ReadIntoAReadOnlyRecordReadsTheLineThenFails)
{
	const std::uint32_t handle = claim(audioPin, "audio");
	qkgpio::observe::GpioTrace trace;
	// 0x77 is neither level, so a value written back as 0 or 1 would show in the last check.
	auto *record = memory_.readOnly(GpioValueInfo{handle, 0x77});

	EXPECT_EQ(device_.ioctl(QK_GPIO_READ, record), -EPERM);

	EXPECT_THAT(kernelLines(),
		    ElementsAre(qkgpio::test::copyBackLine(QK_GPIO_READ)));
	// The trace began after the claim, so its one event is this command's: the line was read
	// before the copy-back failed.
	const auto events = trace.events(audioLine);
	ASSERT_EQ(events.size(), 1u) << "the read ran";
	EXPECT_EQ(events[0].kind, qkgpio::observe::GpioEvent::Kind::getValue);
	EXPECT_EQ(record->value, 0x77u);
}

TEST_F(CopyFault, CopyBackOfTheFailureAnswerFailsToo)
{
	// No claim has this handle. The two log lines, in order, show that the record is copied back
	// even when the read itself was refused.
	auto *record = memory_.readOnly(GpioValueInfo{0x7FFFFFFF, 0});

	EXPECT_EQ(device_.ioctl(QK_GPIO_READ, record), -EPERM);

	EXPECT_THAT(kernelLines(),
		    ElementsAre("at QkGpioApi_read() Gpio is not Occupied "
				"<Error>, handle: 0x7FFFFFFF!",
				qkgpio::test::copyBackLine(QK_GPIO_READ)));
}

TEST_F(CopyFault, DirectionGetIntoAReadOnlyRecordFails)
{
	const std::uint32_t handle = claim(audioPin, "audio");
	auto *record = memory_.readOnly(GpioValueInfo{handle, 0});

	EXPECT_EQ(device_.ioctl(QK_GPIO_DIRECTION_GET, record), -EPERM);

	EXPECT_THAT(kernelLines(),
		    ElementsAre(qkgpio::test::copyBackLine(QK_GPIO_DIRECTION_GET)));
}

TEST_F(CopyFault, GroupReadCopiesNothingBackSoOnlyItsRefusalShows)
{
	const std::uint32_t handle = claim(audioPin, "audio");
	auto *record = memory_.readOnly(GpioValueInfo{handle, 0});

	// A failed copy-back would also give -EPERM, so the log has to tell them apart: no copy-back
	// line follows the refusal.
	EXPECT_EQ(device_.ioctl(QK_GPIO_GROUP_READ, record), -EPERM);

	EXPECT_THAT(kernelLines(),
		    ElementsAre("@QkGpioApi_readGroup(), gpiolib mode not "
				"support ReadGroup"));
}

TEST_F(CopyFault, CancelReadsOnlyTheHandleWord)
{
	const std::uint32_t handle = claim(audioPin, "audio");
	// Just four bytes are mapped before the hole, so a copy of anything longer than the handle
	// would fail.
	auto *word = static_cast<std::uint32_t *>(memory_.endingAtHole(4));
	*word = handle;

	EXPECT_EQ(device_.ioctl(QK_GPIO_CANCEL_REQUEST, word), 0);

	EXPECT_THAT(kernelLines(), IsEmpty());
	EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"), IsEmpty());
}

TEST_F(CopyFault, RecordsThatRunIntoAHoleAreNotCopiedIn)
{
	const std::uint32_t handle = claim(audioPin, "audio");
	ASSERT_EQ(setDirection(handle, 0x0001), 0);
	kernelLines();

	auto *value = static_cast<std::uint32_t *>(memory_.endingAtHole(4));
	*value = handle; // the handle, with its value word in the hole
	EXPECT_EQ(device_.ioctl(QK_GPIO_DIRECTION_SET, value), -EPERM);
	EXPECT_THAT(kernelLines(),
		    ElementsAre(qkgpio::test::copyInLine(QK_GPIO_DIRECTION_SET)));
	// A missing value word taken as 0 would have turned the line into an input.
	EXPECT_TRUE(BoardGpio::line(audioLine).output);

	auto *request = static_cast<GpioRequestInfo *>(memory_.endingAtHole(28));
	const GpioRequestInfo whole = requestInfo({2, 2}, "video");
	// The copy stops at 28 bytes because the next byte lies in the hole, where the test's own
	// write would fault.
	std::memcpy(request, &whole, 28);
	EXPECT_EQ(device_.ioctl(QK_GPIO_REQUEST, request), -EPERM);
	EXPECT_THAT(kernelLines(),
		    ElementsAre(qkgpio::test::copyInLine(QK_GPIO_REQUEST)));
	EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"),
		    ElementsAre(audioLine));
}

} // namespace
} // namespace board
