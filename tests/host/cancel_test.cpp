// SPDX-License-Identifier: GPL-2.0
/* Cancelling a claim: line and pin-mux claim released once, never while held. */
#include "sim_test.h"

#include <atomic>
#include <chrono>
#include <iterator>
#include <thread>

#include <linux/irqflags.h>

namespace qktest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

class Cancel : public SimTest {
protected:
	std::string notOccupied(u32 handle)
	{
		return strprintf("at QkGpioApi_cancelRequest() Gpio is not "
				 "Occupied, handle: 0x%X!\n", handle);
	}
};

TEST_F(Cancel, EndsAStandingClaim)
{
	const u32 handle = claim(3, 13, "audio", 0, 0x5);

	EXPECT_EQ(QkGpioApi_cancelRequest(handle), 0);

	EXPECT_THAT(log(), IsEmpty());
	const auto freed = k.gpio.calls(qksim::GpioCall::free);
	ASSERT_THAT(freed, SizeIs(1));
	EXPECT_EQ(freed[0].line, 109u);
	const auto released = k.demux.cancels();
	ASSERT_THAT(released, SizeIs(1));
	EXPECT_EQ(released[0].pinName(), "GPIO3_B5");
	EXPECT_EQ(released[0].ownerName(), "audio");
	EXPECT_EQ(released[0].ctrlMask(), 0x5u);
	EXPECT_GT(released[0].context.seq, freed[0].context.seq);
	EXPECT_EQ(k.heap.liveCount(), 0u);
	EXPECT_THAT(registryDump(), IsEmpty());
}

TEST_F(Cancel, ASecondCancelFindsNothing)
{
	const u32 handle = claim(3, 13, "audio");
	ASSERT_EQ(QkGpioApi_cancelRequest(handle), 0);

	EXPECT_EQ(QkGpioApi_cancelRequest(handle), -1);
	EXPECT_EQ(QkGpioApi_read(handle), 2);

	EXPECT_THAT(log(),
		    ElementsAre(notOccupied(handle),
				strprintf("at QkGpioApi_read() Gpio is not "
					  "Occupied <Error>, handle: 0x%X!\n",
					  handle)));
	EXPECT_THAT(k.gpio.calls(qksim::GpioCall::free), SizeIs(1));
	EXPECT_THAT(k.demux.cancels(), SizeIs(1));
}

/* The release names the claim as first recorded, whoever shares it. */
TEST_F(Cancel, ReleaseNamesTheOwnerAsFirstRecorded)
{
	const u32 handle = claim(1, 9, "Audio", 0, 0x1);
	GpioRequestInfo shared = requestInfo(1, 9, "AUDIO", 0x2);
	ASSERT_EQ(QkGpioApi_request(&shared, 0), 0);
	ASSERT_EQ(shared.handle, handle);

	EXPECT_EQ(QkGpioApi_cancelRequest(shared.handle), 0);

	const auto released = k.demux.cancels();
	ASSERT_THAT(released, SizeIs(1));
	EXPECT_EQ(released[0].pinName(), "GPIO1_B1");
	EXPECT_EQ(released[0].ownerName(), "Audio");
	EXPECT_EQ(released[0].ctrlMask(), 0x1u);
	EXPECT_EQ(QkGpioApi_cancelRequest(handle), -1);
	EXPECT_THAT(log(), ElementsAre(notOccupied(handle)));
}

TEST_F(Cancel, EmptyOwnerIsReleasedUnderTheDefaultName)
{
	const u32 handle = claim(0, 0, "");

	EXPECT_EQ(QkGpioApi_cancelRequest(handle), 0);

	const auto released = k.demux.cancels();
	ASSERT_THAT(released, SizeIs(1));
	EXPECT_EQ(released[0].ownerName(), "QkGpio_Demux");
}

TEST_F(Cancel, UnknownHandleIsRefused)
{
	for (u32 handle : { 0u, 0x12345678u, 0xFFFFFFFFu }) {
		k.log.clear();
		EXPECT_EQ(QkGpioApi_cancelRequest(handle), -1);
		EXPECT_THAT(log(), ElementsAre(notOccupied(handle)));
	}
	EXPECT_THAT(k.gpio.calls(), IsEmpty());
	EXPECT_THAT(k.demux.calls(), IsEmpty());
}

/*
 * A claim cancelled while another operation holds it ends at once: nobody
 * finds or acquires it any more. Its line and pin-mux claim are given back
 * when the last hold drops, and only then.
 */
TEST_F(Cancel, WhileHeldEndsTheClaimAndReleasesAtTheLastHold)
{
	const u32 handle = claim(3, 13, "audio", 0, 0x3);
	GpioRequestNode *held = GpioClaim_get(handle);
	ASSERT_NE(held, nullptr);

	EXPECT_EQ(QkGpioApi_cancelRequest(handle), 0);
	EXPECT_THAT(log(),
		    ElementsAre("at GpioRequestMgr_delete() Failed, ReqNode is Busy.\n",
				dumpLine("GpioRequestMgr_delete()",
					 { 3, 13, "audio", 0x3, handle })));
	EXPECT_THAT(k.gpio.calls(qksim::GpioCall::free), IsEmpty());
	EXPECT_THAT(k.demux.cancels(), IsEmpty());
	EXPECT_EQ(k.gpio.line(109).holder, moduleLabel);

	/* Ended: no operation, cancel or request reaches it. */
	k.log.clear();
	EXPECT_EQ(QkGpioApi_read(handle), 2);
	EXPECT_EQ(QkGpioApi_cancelRequest(handle), -1);
	GpioRequestInfo again = requestInfo(3, 13, "audio");
	EXPECT_EQ(QkGpioApi_request(&again, 0), -1);
	EXPECT_THAT(log(),
		    ElementsAre(strprintf("at QkGpioApi_read() Gpio is not "
					  "Occupied <Error>, handle: 0x%X!\n",
					  handle),
				notOccupied(handle),
				"at QkGpioApi_request() gpio_request() Failed: "
				"GPIO3_13, res: -16!\n"));
	EXPECT_THAT(k.gpio.calls(qksim::GpioCall::free), IsEmpty());

	/*
	 * Dropping the last hold does not sleep: the line and the pin-mux
	 * claim are given back from the work item, and only then.
	 */
	k.log.clear();
	GpioClaim_put(held);
	EXPECT_THAT(k.gpio.calls(qksim::GpioCall::free), IsEmpty());
	EXPECT_THAT(k.demux.cancels(), IsEmpty());
	qktest_runRetires();
	EXPECT_THAT(log(), IsEmpty());
	EXPECT_THAT(k.gpio.calls(qksim::GpioCall::free), SizeIs(1));
	const auto released = k.demux.cancels();
	ASSERT_THAT(released, SizeIs(1));
	EXPECT_EQ(released[0].ownerName(), "audio");
	EXPECT_EQ(k.heap.liveCount(), 0u);

	ASSERT_EQ(QkGpioApi_request(&again, 0), 0);
	EXPECT_NE(again.handle, handle);
}

/*
 * A request that comes after the last hold of a cancelled claim was
 * dropped, before the work item ran, gives the old claim's line and
 * pin-mux claim back itself and is granted the line.
 */
TEST_F(Cancel, RequestRightAfterTheLastHoldIsGranted)
{
	const u32 handle = claim(3, 13, "audio");
	GpioRequestNode *held = GpioClaim_get(handle);
	ASSERT_EQ(QkGpioApi_cancelRequest(handle), 0);
	GpioClaim_put(held);
	k.log.clear();
	const std::size_t claimsBefore = k.demux.requests().size();

	GpioRequestInfo again = requestInfo(3, 13, "radio");
	ASSERT_EQ(QkGpioApi_request(&again, 0), 0);

	EXPECT_THAT(log(), IsEmpty());
	EXPECT_EQ(k.gpio.line(109).holder, moduleLabel);
	const auto released = k.demux.cancels();
	const auto claims = k.demux.requests();
	ASSERT_THAT(released, SizeIs(1));
	ASSERT_EQ(claims.size(), claimsBefore + 1);
	EXPECT_EQ(released[0].ownerName(), "audio");
	EXPECT_EQ(claims.back().ownerName(), "radio");
	EXPECT_LT(released[0].context.seq, claims.back().context.seq)
		<< "the old pin-mux claim goes before the new one comes";
	EXPECT_EQ(QkGpioApi_read(handle), 2);
	EXPECT_EQ(QkGpioApi_cancelRequest(again.handle), 0);
}

/*
 * Ending claims and giving their lines back waits for the readers under
 * way, not for a grace period: cancel, clear and the request that retires
 * a claim a holder released wait for none.
 */
TEST_F(Cancel, WaitsForNoGracePeriod)
{
	const std::uint64_t waitsBefore = k.rcu.waits();

	const u32 audio = claim(3, 13, "audio");
	makeOutput(audio, 1);
	EXPECT_EQ(QkGpioApi_read(audio), 1);
	EXPECT_EQ(QkGpioApi_write(audio, 0), 0);
	ASSERT_EQ(QkGpioApi_cancelRequest(audio), 0);
	claim(1, 8, "video");
	GpioClaim_clear();
	const u32 amp = claim(4, 1, "amp");
	GpioRequestNode *held = GpioClaim_get(amp);
	ASSERT_EQ(QkGpioApi_cancelRequest(amp), 0);
	GpioClaim_put(held);
	claim(4, 1, "radio");

	EXPECT_EQ(k.rcu.waits(), waitsBefore);
	EXPECT_THAT(k.gpio.calls(qksim::GpioCall::free), SizeIs(3));
	EXPECT_THAT(k.demux.cancels(), SizeIs(3));
	EXPECT_EQ(k.gpio.line(129).holder, moduleLabel);
}

/*
 * A cancel that finds a reader under way sleeps until it has left, each
 * sleep twice as long as the last, from 5 us up to 1 ms, and no longer
 * than a quarter over each: a reader that is slow to leave was preempted,
 * and polling it every few microseconds only wakes the waiter.
 */
TEST_F(Cancel, WaitForAReaderBacksOffUpToAMillisecond)
{
	const unsigned long expected[] = { 5, 10, 20, 40, 80, 160, 320, 640,
					   1000, 1000, 1000 };
	const std::size_t sleeps = std::size(expected);
	const u32 handle = claim(3, 13, "audio");
	makeOutput(handle, 1);
	const std::size_t delaysBefore = k.clock.delays().size();
	std::atomic<int> cancelled = -2;
	std::thread cancel;
	k.gpio.onCall(qksim::GpioCall::getRawValue, [&](unsigned int) {
		k.gpio.onCall(qksim::GpioCall::getRawValue, nullptr);
		cancel = std::thread([&] {
			cancelled = QkGpioApi_cancelRequest(handle);
		});
		/* The reader stays until the cancel has slept that often. */
		while (k.clock.delays().size() < delaysBefore + sleeps)
			std::this_thread::yield();
		EXPECT_EQ(cancelled, -2) << "the cancel did not wait";
	});

	EXPECT_EQ(QkGpioApi_read(handle), 1);
	cancel.join();

	EXPECT_EQ(cancelled, 0);
	const auto delays = k.clock.delays();
	ASSERT_GE(delays.size(), delaysBefore + sleeps);
	for (std::size_t i = delaysBefore; i < delays.size(); i++) {
		const std::size_t n = i - delaysBefore;
		const unsigned long min = n < sleeps ? expected[n] : 1000;

		EXPECT_EQ(delays[i].kind, qksim::DelayKind::usleepRange);
		EXPECT_EQ(delays[i].min, min) << "sleep " << n;
		EXPECT_EQ(delays[i].max, min + min / 4) << "sleep " << n;
	}
	EXPECT_THAT(k.gpio.calls(qksim::GpioCall::free), SizeIs(1));
}

/* A cancel racing with the release of the same claim finds it ended. */
/*
 * A second cancel that comes while the first gives the line back waits for
 * it, then finds no claim.
 */
TEST_F(Cancel, OverlappingCancelFreesTheLineOnce)
{
	const u32 handle = claim(2, 7, "audio");
	std::atomic<int> inner = 0;
	std::thread second;
	k.gpio.onCall(qksim::GpioCall::free, [&](unsigned int) {
		k.gpio.onCall(qksim::GpioCall::free, nullptr);
		second = std::thread([&] {
			inner = QkGpioApi_cancelRequest(handle);
		});
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		EXPECT_EQ(inner, 0);
	});

	EXPECT_EQ(QkGpioApi_cancelRequest(handle), 0);
	second.join();

	EXPECT_EQ(inner, -1);
	EXPECT_THAT(log(), ElementsAre(notOccupied(handle)));
	EXPECT_THAT(k.gpio.calls(qksim::GpioCall::free), SizeIs(1));
	EXPECT_THAT(k.demux.cancels(), SizeIs(1));
	EXPECT_EQ(k.heap.liveCount(), 0u);
}

} // namespace
} // namespace qktest

namespace qktest {
namespace {

/*
 * A kernel caller may read and write with interrupts masked: dropping the
 * last hold of a claim cancelled meanwhile must not sleep there.
 */
TEST_F(Cancel, LastHoldDroppedInAtomicContextDoesNotSleep)
{
	const u32 handle = claim(1, 5, "amp");
	ASSERT_EQ(QkGpioApi_setDirection(handle, 1, 0), 0);
	GpioRequestNode *held = GpioClaim_get(handle);
	ASSERT_EQ(QkGpioApi_cancelRequest(handle), 0);

	unsigned long flags;
	local_irq_save(flags);
	EXPECT_EQ(QkGpioApi_write(handle, 1), -1);
	EXPECT_EQ(QkGpioApi_read(handle), 2);
	GpioClaim_put(held);
	local_irq_restore(flags);

	EXPECT_EQ(k.gpio.line(37).holder, moduleLabel);
	qktest_runRetires();
	EXPECT_FALSE(k.gpio.line(37).holder);
	EXPECT_THAT(k.demux.cancels(), SizeIs(1));
	EXPECT_EQ(k.heap.liveCount(), 0u);
}

/* Teardown waits for the retires that holders left behind. */
TEST_F(Cancel, TeardownRunsPendingRetires)
{
	const u32 handle = claim(1, 6, "amp");
	GpioRequestNode *held = GpioClaim_get(handle);
	ASSERT_EQ(QkGpioApi_cancelRequest(handle), 0);
	GpioClaim_put(held);
	ASSERT_EQ(k.gpio.line(38).holder, moduleLabel);

	EXPECT_EQ(QkGpioApi_destroy(), 0);

	EXPECT_FALSE(k.gpio.line(38).holder);
	EXPECT_EQ(k.heap.liveCount(), 0u);
}

} // namespace
} // namespace qktest
