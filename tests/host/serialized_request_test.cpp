// SPDX-License-Identifier: GPL-2.0
/*
 * Requests run one at a time, from the pin-mux claim to the insert, and
 * so do the give-backs of lines: whatever the timing, a request sees the
 * claims of the requests before it, and a line and its pin-mux claim are
 * given back before another request of the pin starts. A kernel caller's
 * record is read once.
 */
#include "sim_test.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace qktest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

using qksim::GpioCall;

/* Long enough for a blocked thread to have run on if it could. */
constexpr auto settle = std::chrono::milliseconds(50);

struct Overlap {
	const char *name;
	const char *secondOwner;
	int result;
	bool sharesTheClaim;
};

class OverlappingRequests : public SimTest,
			    public ::testing::WithParamInterface<Overlap> {};

/*
 * A second request of the pin comes while the first is asking the GPIO
 * library for the line: it waits, then gets what it would get after the
 * first, with the same log lines.
 */
TEST_P(OverlappingRequests, SecondGetsWhatItWouldGetAfterTheFirst)
{
	const Overlap overlap = GetParam();
	GpioRequestInfo first = requestInfo(3, 13, "audio");
	GpioRequestInfo second = requestInfo(3, 13, overlap.secondOwner);
	std::atomic<int> secondResult = 1;
	std::thread other;
	k.gpio.onCall(GpioCall::request, [&](unsigned int) {
		k.gpio.onCall(GpioCall::request, nullptr);
		other = std::thread([&] {
			secondResult = QkGpioApi_request(&second, 0);
		});
		std::this_thread::sleep_for(settle);
		EXPECT_EQ(secondResult, 1);
		EXPECT_THAT(k.demux.requests(), SizeIs(1));
	});

	ASSERT_EQ(QkGpioApi_request(&first, 0), 0);
	other.join();

	EXPECT_EQ(secondResult, overlap.result);
	EXPECT_THAT(k.demux.requests(), SizeIs(2));
	EXPECT_THAT(k.gpio.requestedLines(), ElementsAre(109u));
	if (overlap.sharesTheClaim) {
		EXPECT_EQ(second.handle, first.handle);
		EXPECT_THAT(log(), IsEmpty());
	} else {
		const DumpedClaim held{ 3, 13, "audio", 0, first.handle };
		EXPECT_EQ(second.handle, 0u);
		EXPECT_THAT(log(),
			    ElementsAre("@GpioRequestMgr_find(), Conflict, "
					"Gpio3_13, OwnerName(Old vs New):audio "
					"vs radio\n",
					dumpLine("GpioRequestMgr_find()", held),
					"at QkGpioApi_request() gpio_request() "
					"Failed: GPIO3_13, res: -16!\n"));
	}
	EXPECT_THAT(registryDump(), SizeIs(1));
}

INSTANTIATE_TEST_SUITE_P(Owners, OverlappingRequests,
			 ::testing::Values(Overlap{ "SameOwner", "audio", 0, true },
					   Overlap{ "SameOwnerOtherCase", "AUDIO",
						    0, true },
					   Overlap{ "OtherOwner", "radio", -1,
						    false }),
			 namedTestName<Overlap>);

class SerializedRequests : public SimTest {};

/*
 * A request of a pin whose claim is being given back waits until the old
 * claim's pin-mux release is done, so that release cannot undo the new
 * claim's pin function.
 */
TEST_F(SerializedRequests, RequestDuringACancelWaitsForThePinMuxRelease)
{
	const u32 old = claim(3, 13, "audio");
	GpioRequestInfo next = requestInfo(3, 13, "radio");
	std::atomic<int> nextResult = 1;
	std::thread other;
	k.gpio.onCall(GpioCall::free, [&](unsigned int) {
		k.gpio.onCall(GpioCall::free, nullptr);
		other = std::thread([&] {
			nextResult = QkGpioApi_request(&next, 0);
		});
		std::this_thread::sleep_for(settle);
		EXPECT_EQ(nextResult, 1);
	});

	ASSERT_EQ(QkGpioApi_cancelRequest(old), 0);
	other.join();

	ASSERT_EQ(nextResult, 0);
	const auto released = k.demux.cancels();
	const auto claimed = k.demux.requests();
	ASSERT_THAT(released, SizeIs(1));
	ASSERT_THAT(claimed, SizeIs(2));
	EXPECT_EQ(released[0].ownerName(), "audio");
	EXPECT_EQ(claimed[1].ownerName(), "radio");
	EXPECT_LT(released[0].context.seq, claimed[1].context.seq);
	EXPECT_THAT(log(), IsEmpty());
}

/* The retire that a last hold leaves to the work item is serialized too. */
TEST_F(SerializedRequests, RequestDuringARetireWaitsForThePinMuxRelease)
{
	const u32 old = claim(3, 13, "audio");
	GpioRequestNode *held = GpioClaim_get(old);
	ASSERT_EQ(QkGpioApi_cancelRequest(old), 0);
	GpioClaim_put(held);
	k.log.clear();

	GpioRequestInfo next = requestInfo(3, 13, "radio");
	std::atomic<int> nextResult = 1;
	std::thread other;
	k.gpio.onCall(GpioCall::free, [&](unsigned int) {
		k.gpio.onCall(GpioCall::free, nullptr);
		other = std::thread([&] {
			nextResult = QkGpioApi_request(&next, 0);
		});
		std::this_thread::sleep_for(settle);
		EXPECT_EQ(nextResult, 1);
	});

	qktest_runRetires();
	other.join();

	ASSERT_EQ(nextResult, 0);
	const auto released = k.demux.cancels();
	const auto claimed = k.demux.requests();
	ASSERT_THAT(released, SizeIs(1));
	ASSERT_THAT(claimed, SizeIs(2));
	EXPECT_LT(released[0].context.seq, claimed[1].context.seq);
}

/*
 * A kernel caller that rewrites its record while the request sleeps: the
 * claim, the line, the pin-mux record and the log lines all come from the
 * record as it stood on entry, and only the handle and the owner's
 * terminating byte are written back.
 */
TEST_F(SerializedRequests, KernelCallersRecordIsReadOnce)
{
	GpioRequestInfo info = requestInfo(3, 13, "0123456789abcdefX", 0x5);
	k.gpio.onCall(GpioCall::request, [&](unsigned int) {
		info.group = 7;
		info.num = 99;
		info.DemuxCtrlMask = 0xFF;
		std::memcpy(info.aOwnerName, "mallory", 8);
	});

	ASSERT_EQ(QkGpioApi_request(&info, 1), 0);

	EXPECT_NE(info.handle, 0u);
	EXPECT_EQ(info.group, 7u);
	EXPECT_EQ(info.num, 99u);
	EXPECT_EQ(info.DemuxCtrlMask, 0xFFu);
	EXPECT_EQ(std::string(info.aOwnerName, 8), std::string("mallory\0", 8));
	EXPECT_EQ(info.aOwnerName[15], '\0');
	EXPECT_THAT(k.gpio.requestedLines(), ElementsAre(109u));
	EXPECT_THAT(registryDump(),
		    ElementsAre(dumpLine("GpioRequestMgr_destroy()",
					 { 3, 13, "0123456789abcde", 0x5,
					   info.handle })));
	const auto claims = k.demux.requests();
	ASSERT_THAT(claims, SizeIs(1));
	EXPECT_EQ(claims[0].pinName(), "GPIO3_B5");
	EXPECT_EQ(claims[0].ownerName(), "0123456789abcde");

	ASSERT_EQ(QkGpioApi_cancelRequest(info.handle), 0);
	const auto released = k.demux.cancels();
	ASSERT_THAT(released, SizeIs(1));
	EXPECT_EQ(released[0].pinName(), "GPIO3_B5");
	EXPECT_THAT(k.gpio.requestedLines(), IsEmpty());
}

} // namespace
} // namespace qktest
