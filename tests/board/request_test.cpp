// SPDX-License-Identifier: MIT
// QK_GPIO_REQUEST and QK_GPIO_CANCEL_REQUEST through the device: what the
// caller gets back, what the kernel logs, what gpiolib and QkDemux see.
#include <algorithm>
#include <cstring>

#include <gmock/gmock.h>

#include "qkgpio/test/kernel_line.hpp"
#include "qkgpio/test/out_of_range_pins.hpp"
#include "support/board_test.hpp"
#include "support/gpio_holders.hpp"
#include "support/qkdemux.hpp"
#include "support/text.hpp"

namespace board {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The label under which gpiolib lists a line taken by a request; a test looks lines up by it to
// see whether a claim holds one.
const std::string label = "QkGpioApi_request";

class Request : public BoardTest {};

// Follows one granted request through each place it shows: the record copied back, the kernel log,
// the gpiolib line, the pin-mux event and the dump of claims.
TEST_F(Request, FirstClaimRequestsTheLineAndTellsQkDemux)
{
	GpioRequestInfo info = requestInfo(audioPin, "audio", 0x1);
	info.handle = 0xFFFFFFFF; // ignored on the way in

	ASSERT_EQ(device_.ioctl(QK_GPIO_REQUEST, &info), 0);

	EXPECT_NE(info.handle, 0u);
	// The preset value must be gone, which shows that a handle was written back and not merely
	// left in the record.
	EXPECT_NE(info.handle, 0xFFFFFFFFu);
	EXPECT_EQ(info.group, 3u);
	EXPECT_EQ(info.num, 13u);
	EXPECT_STREQ(info.aOwnerName, "audio");
	EXPECT_EQ(info.DemuxCtrlMask, 0x1u);
	EXPECT_THAT(kernelLines(), IsEmpty());
	EXPECT_THAT(GpioHolders::linesLabelled(label), ElementsAre(109u));

	const auto events = QkDemux::events();
	ASSERT_EQ(events.size(), 1u);
	EXPECT_FALSE(events[0].cancel);
	EXPECT_EQ(events[0].kernel, 0);
	EXPECT_EQ(events[0].result, 0);
	// QkDemux names the pin by a letter for each eight numbers: 13 = 1 * 8 + 5, hence B5.
	EXPECT_EQ(events[0].raw, QkDemux::record("GPIO3_B5", "audio", 0x1));

	device_.print();
	EXPECT_THAT(kernelLines(),
		    ElementsAre(dumpLine("GpioRequestMgr_destroy()", audioPin,
					 "audio", 0x1, info.handle)));
}

// Owner names compare without regard to case, so the second request gets the first one's handle.
// QkDemux is still told the new spelling and mask (AUDIO, 0x2), while the dump keeps audio and
// 0x1.
TEST_F(Request, SameOwnerInAnyCaseReusesTheClaimAndKeepsItsRecord)
{
	const std::uint32_t handle = claim(audioPin, "audio", 0x1);
	// Drops the event of the first claim, so that the one counted below belongs to the second
	// request.
	QkDemux::clear();

	GpioRequestInfo again = requestInfo(audioPin, "AUDIO", 0x2);
	ASSERT_EQ(device_.ioctl(QK_GPIO_REQUEST, &again), 0);

	EXPECT_EQ(again.handle, handle);
	EXPECT_THAT(kernelLines(), IsEmpty());
	const auto events = QkDemux::events();
	ASSERT_EQ(events.size(), 1u);
	EXPECT_EQ(events[0].raw, QkDemux::record("GPIO3_B5", "AUDIO", 0x2));
	device_.print();
	EXPECT_THAT(kernelLines(),
		    ElementsAre(dumpLine("GpioRequestMgr_destroy()", audioPin,
					 "audio", 0x1, handle)));
}

TEST_F(Request, AnotherOwnerIsRefusedAfterTheConflictLines)
{
	const std::uint32_t handle = claim(audioPin, "audio", 0x1);
	QkDemux::clear();

	GpioRequestInfo radio = requestInfo(audioPin, "radio", 0x4);
	// A copy taken before the call, to compare the whole record byte by byte after the refusal.
	const GpioRequestInfo sent = radio;
	EXPECT_EQ(device_.ioctl(QK_GPIO_REQUEST, &radio), -EPERM);

	EXPECT_EQ(std::memcmp(&radio, &sent, sizeof(radio)), 0);
	// The log carries -16 (EBUSY) while the caller gets -EPERM; the two codes differ on purpose in
	// these expectations.
	EXPECT_THAT(
		kernelLines(),
		ElementsAre("@GpioRequestMgr_find(), Conflict, Gpio3_13, "
			    "OwnerName(Old vs New):audio vs radio",
			    dumpLine("GpioRequestMgr_find()", audioPin, "audio",
				     0x1, handle),
			    "at QkGpioApi_request() gpio_request() Failed: "
			    "GPIO3_13, res: -16!"));
	const auto events = QkDemux::events();
	ASSERT_EQ(events.size(), 1u); // the claim for radio stands
	EXPECT_EQ(events[0].raw, QkDemux::record("GPIO3_B5", "radio", 0x4));
	// The first owner's handle still reads the line, so the refused request did not disturb its
	// claim.
	EXPECT_EQ(device_.read(handle), qkgpio::Level::low);
}

// One way for QkDemux to refuse: for all pins or just for GPIO3_B5, and with which result. The
// cases hold positive and negative results, since anything but 0 must count as a refusal.
struct Refusal {
	const char *name;
	bool allPins;
	int result;
};

class QkDemuxRefusal : public BoardTest,
		       public ::testing::WithParamInterface<Refusal> {};

TEST_P(QkDemuxRefusal, EndsTheRequestBeforeAnythingElse)
{
	const Refusal refusal = GetParam();
	if (refusal.allPins)
		QkDemux::refuseAll(refusal.result);
	else
		QkDemux::refusePin("GPIO3_B5", refusal.result);

	// Sixteen characters fill the name field with no terminator. If the shortened name were copied
	// back, the last byte would change and the comparison below would catch it, as it would a
	// changed handle.
	GpioRequestInfo info = requestInfo(audioPin, "0123456789abcdef");
	info.handle = 0x5A5A5A5A;
	const GpioRequestInfo sent = info;
	EXPECT_EQ(device_.ioctl(QK_GPIO_REQUEST, &info), -EPERM);

	EXPECT_EQ(std::memcmp(&info, &sent, sizeof(info)), 0)
		<< "a refused request copies nothing back";
	EXPECT_THAT(kernelLines(),
		    ElementsAre("at QkGpioApi_request() GpioDemux_demux() "
				"Failed: GPIO3_13!"));
	EXPECT_THAT(GpioHolders::linesLabelled(label), IsEmpty());
	const auto events = QkDemux::events();
	// Just the refused claim is recorded: no cancel follows it, as nothing was granted.
	ASSERT_EQ(events.size(), 1u);
	EXPECT_EQ(events[0].result, refusal.result);
	// The dump prints one line for a claim, so an empty log here means that no record was left
	// behind.
	device_.print();
	EXPECT_THAT(kernelLines(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
	Board, QkDemuxRefusal,
	::testing::Values(Refusal{"AllWithOne", true, 1},
			  Refusal{"AllWithMinusOne", true, -1},
			  Refusal{"PinWithMinus22", false, -22}),
	[](const auto &info) { return std::string(info.param.name); });

TEST_F(Request, PinRefusalLeavesOtherPinsAlone)
{
	QkDemux::refusePin("GPIO3_B5", 5);
	GpioRequestInfo other = requestInfo({3, 14}, "audio");
	EXPECT_EQ(device_.ioctl(QK_GPIO_REQUEST, &other), 0);
	EXPECT_THAT(GpioHolders::linesLabelled(label), ElementsAre(110u));
}

using OutOfRange = qkgpio::test::OutOfRangePin;

class OutOfRangePin : public BoardTest,
		      public ::testing::WithParamInterface<OutOfRange> {};

// The pin-mux event is recorded even though the request fails, which fixes the order: QkDemux is
// asked first, the range check comes second. Each case brings its own log line and QkDemux pin
// name.
TEST_P(OutOfRangePin, IsRefusedByTheMapperAfterThePinMuxClaim)
{
	const OutOfRange pin = GetParam();
	GpioRequestInfo info = requestInfo({pin.group, pin.num}, "audio");

	EXPECT_EQ(device_.ioctl(QK_GPIO_REQUEST, &info), -EPERM);

	EXPECT_THAT(kernelLines(), ElementsAre(qkgpio::test::kernelLine(pin.line)));
	const auto events = QkDemux::events();
	ASSERT_EQ(events.size(), 1u);
	EXPECT_EQ(events[0].raw, QkDemux::record(pin.demuxPin, "audio", 0));
	EXPECT_THAT(GpioHolders::linesLabelled(label), IsEmpty());
	device_.print();
	EXPECT_THAT(kernelLines(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
	Board, OutOfRangePin, ::testing::ValuesIn(qkgpio::test::outOfRangePins),
	[](const auto &info) { return std::string(info.param.name); });

struct Owner {
	const char *name;
	const char *given;  // up to 16 bytes, unterminated at 16
	const char *stored; // what the registry and QkDemux see
	// Differs from the stored name just for an empty owner: the record stays empty while QkDemux
	// is given QkGpio_Demux.
	const char *demux;
};

class OwnerName : public BoardTest,
		  public ::testing::WithParamInterface<Owner> {};

TEST_P(OwnerName, IsCutToFifteenCharactersOrDefaulted)
{
	const Owner owner = GetParam();
	GpioRequestInfo info = requestInfo(audioPin, owner.given, 0x7);
	ASSERT_EQ(device_.ioctl(QK_GPIO_REQUEST, &info), 0);

	// Of sixteen bytes the last, P, gives way to the terminator, so the caller reads back
	// ABCDEFGHIJKLMNO.
	EXPECT_EQ(info.aOwnerName[15], '\0');
	EXPECT_EQ(std::string(info.aOwnerName), owner.stored);
	const auto events = QkDemux::events();
	ASSERT_EQ(events.size(), 1u);
	EXPECT_EQ(events[0].raw, QkDemux::record("GPIO3_B5", owner.demux, 0x7));
	device_.print();
	EXPECT_THAT(kernelLines(),
		    ElementsAre(dumpLine("GpioRequestMgr_destroy()", audioPin,
					 owner.stored, 0x7, info.handle)));

	// The release has to name the same owner and mask as the claim, the default name included. The
	// events were not cleared, so the cancel is the second one.
	device_.cancel(info.handle);
	const auto released = QkDemux::events();
	ASSERT_EQ(released.size(), 2u);
	EXPECT_TRUE(released[1].cancel);
	EXPECT_EQ(released[1].raw,
		  QkDemux::record("GPIO3_B5", owner.demux, 0x7));
}

INSTANTIATE_TEST_SUITE_P(
	Board, OwnerName,
	::testing::Values(
		Owner{"SixteenBytes", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNO",
		      "ABCDEFGHIJKLMNO"},
		Owner{"FifteenBytes", "ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO",
		      "ABCDEFGHIJKLMNO"},
		Owner{"Empty", "", "", "QkGpio_Demux"}),
	[](const auto &info) { return std::string(info.param.name); });

TEST_F(Request, CancelFreesTheLineAndReleasesThePinMuxClaim)
{
	const std::uint32_t handle = claim(audioPin, "audio", 0x1);
	// Joins the existing claim under another spelling and mask; the cancel below must still carry
	// audio and 0x1, the values of the first request.
	GpioRequestInfo shared = requestInfo(audioPin, "Audio", 0x9);
	ASSERT_EQ(device_.ioctl(QK_GPIO_REQUEST, &shared), 0);
	ASSERT_EQ(shared.handle, handle);
	QkDemux::clear();

	std::uint32_t word = handle;
	EXPECT_EQ(device_.ioctl(QK_GPIO_CANCEL_REQUEST, &word), 0);

	EXPECT_THAT(kernelLines(), IsEmpty());
	EXPECT_THAT(GpioHolders::linesLabelled(label), IsEmpty());
	const auto events = QkDemux::events();
	ASSERT_EQ(events.size(), 1u);
	EXPECT_TRUE(events[0].cancel);
	EXPECT_EQ(events[0].raw, QkDemux::record("GPIO3_B5", "audio", 0x1));

	// The first cancel ended the claim for both requests that shared it.
	EXPECT_EQ(device_.ioctl(QK_GPIO_CANCEL_REQUEST, &word), -EPERM);
	EXPECT_THAT(kernelLines(),
		    ElementsAre(format("at QkGpioApi_cancelRequest() Gpio is "
				       "not Occupied, handle: 0x%X!",
				       handle)));
}

// Pin and owner are the same both times, so just the handle tells the two claims apart; a stale
// one must not reach the newer claim.
TEST_F(Request, HandleOfAnEndedClaimNamesNoLaterClaim)
{
	const std::uint32_t first = claim(audioPin, "audio");
	device_.cancel(first);
	const std::uint32_t second = claim(audioPin, "audio");
	ASSERT_NE(second, first);
	// Reading the log also empties it, so what is checked below comes from the read alone.
	kernelLines();

	GpioValueInfo info{first, 0};
	// A read through an ended handle answers 2, not a negative error code.
	EXPECT_EQ(device_.ioctl(QK_GPIO_READ, &info), 2);
	EXPECT_THAT(kernelLines(),
		    ElementsAre(format("at QkGpioApi_read() Gpio is not "
				       "Occupied <Error>, handle: 0x%X!",
				       first)));
	// The second claim still holds the line after the stale read.
	EXPECT_THAT(GpioHolders::linesLabelled(label), ElementsAre(109u));
}

} // namespace
} // namespace board
