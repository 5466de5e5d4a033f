// SPDX-License-Identifier: GPL-2.0
/* The registry: find and conflicts, holds, print, clear, teardown and init. */
#include "sim_test.h"

namespace qktest {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Checks how claims live and die in the registry, by calling its find, hold, dump, clear, init and
// teardown paths directly and comparing the result with the simulated log, heap, line requests and
// pin-mux cancels. A claim yields a handle; GpioClaim_get() turns the handle into a held record,
// and GpioClaim_put() drops that hold. Holds are what the tests vary most: a held record outlasts
// clear and teardown, so its line stays requested. Each claim accounts for one heap record and one
// requested line, which is why live counts and line lists are checked together.
class Registry : public SimTest {
protected:
	/* GpioRequestMgr_find(); the copy of a conflicting claim, if any. */
	bool find(const GpioRequestInfo &info, u32 *pFound,
		  GpioClaimCopy *pConflict = nullptr, bool *pConflicts = nullptr)
	{
		GpioClaimCopy conflict{};
		const int res = GpioRequestMgr_find(&info, pFound, &conflict);

		// Any other result fails the test here. The return value folds -ENOENT and -EBUSY into
		// false, so a caller that must tell a conflict from a plain miss has to pass pConflicts.
		EXPECT_THAT(res, AnyOf(0, -ENOENT, -EBUSY));
		if (pConflict)
			*pConflict = conflict;
		if (pConflicts)
			*pConflicts = res == -EBUSY;
		return res == 0;
	}
};

TEST_F(Registry, EmptyRegistryDoesNothing)
{
	GpioRequestInfo info = requestInfo(3, 13, "audio");
	u32 handle = 0x1234;

	GpioRequestNode_dumpAll();
	GpioClaim_clear();
	EXPECT_EQ(QkGpioApi_destroy(), 0);
	EXPECT_EQ(QkGpioApi_init(), 0);
	EXPECT_EQ(GpioClaim_get(0), nullptr);
	EXPECT_EQ(GpioClaim_get(1), nullptr);
	// Left uninitialised because an unknown handle ends in -ENOENT and the copy is not read
	// afterwards.
	GpioClaimCopy busy;
	EXPECT_EQ(GpioRequestMgr_end(1, &busy), ERR_PTR(-ENOENT));
	EXPECT_FALSE(find(info, &handle));
	// The seed value is still there, so a find without a match leaves the caller's handle
	// untouched.
	EXPECT_EQ(handle, 0x1234u);

	EXPECT_THAT(log(), IsEmpty());
	EXPECT_THAT(k.gpio.calls(), IsEmpty());
	EXPECT_THAT(k.demux.calls(), IsEmpty());
}

TEST_F(Registry, FindMatchesTheOwnerWithoutRegardToCase)
{
	const u32 audio = claim(3, 13, "audio", 0, 0x1);
	// The query differs from the claim in the case of the name and in its last value, 0x2 against
	// 0x1. The dump below still shows "audio" and 0x1, so a match does not update the record.
	GpioRequestInfo info = requestInfo(3, 13, "AUDIO", 0x2);
	u32 found = 0;

	ASSERT_TRUE(find(info, &found));
	EXPECT_EQ(found, audio);
	EXPECT_THAT(log(), IsEmpty());
	// A find hands out a handle, not a hold, so there is nothing to put afterwards.
	EXPECT_EQ(busyCount(record(audio)), 0);
	EXPECT_THAT(registryDump(),
		    ElementsAre(dumpLine("GpioRequestMgr_destroy()",
					 { 3, 13, "audio", 0x1, audio })));
}

TEST_F(Registry, FindGivesAnOwnerConflictAndMatchesNothing)
{
	const u32 audio = claim(3, 13, "audio", 0, 0x1);
	GpioRequestInfo info = requestInfo(3, 13, "video");
	GpioClaimCopy conflict{};
	bool conflicts = false;
	u32 found = 0;

	EXPECT_FALSE(find(info, &found, &conflict, &conflicts));
	EXPECT_TRUE(conflicts);
	EXPECT_EQ(conflict.claim.req.handle, audio);
	EXPECT_STREQ(conflict.claim.req.aOwnerName, "audio");
	EXPECT_THAT(log(), IsEmpty()) << "the request logs it";
}

TEST_F(Registry, FindPassesOverOtherPinsSilently)
{
	claim(3, 13, "audio");
	// Each query differs from the claim in one number only, the pin here and the group in the
	// next, so a different owner conflicts only when both numbers match.
	GpioRequestInfo samePinOtherLine = requestInfo(3, 14, "video");
	GpioRequestInfo otherGroup = requestInfo(2, 13, "video");
	u32 found = 0;

	EXPECT_FALSE(find(samePinOtherLine, &found));
	EXPECT_FALSE(find(otherGroup, &found));
	EXPECT_THAT(log(), IsEmpty());
}

TEST_F(Registry, EmptyOwnerNamesMatchEachOther)
{
	const u32 anonymous = claim(2, 5, "");
	GpioRequestInfo info = requestInfo(2, 5, "");
	u32 found = 0;

	ASSERT_TRUE(find(info, &found));
	EXPECT_EQ(found, anonymous);
	EXPECT_THAT(log(), IsEmpty());
}

TEST_F(Registry, AcquireTakesAHoldAndReleaseDropsIt)
{
	const u32 handle = claim(1, 1, "audio");

	GpioRequestNode *first = GpioClaim_get(handle);
	ASSERT_NE(first, nullptr);
	// A second get returns the same record and counts again, so every get needs its own put.
	GpioRequestNode *second = GpioClaim_get(handle);
	EXPECT_EQ(second, first);
	EXPECT_EQ(busyCount(first), 2);

	GpioClaim_put(second);
	GpioClaim_put(first);
	EXPECT_EQ(busyCount(first), 0);
	// Dropping the last hold does not free a record that is still claimed.
	EXPECT_EQ(k.heap.liveCount(), 1u);
	EXPECT_THAT(log(), IsEmpty());
}

TEST_F(Registry, PrintListsNewestFirstUnderTheTeardownTag)
{
	const u32 a = claim(0, 4, "audio", 0, 0x10);
	const u32 b = claim(4, 31, "radio", 1, 0xFFFFFFFF);

	GpioRequestNode_dumpAll();
	EXPECT_THAT(log(),
		    ElementsAre(dumpLine("GpioRequestMgr_destroy()",
					 { 4, 31, "radio", 0xFFFFFFFF, b }),
				dumpLine("GpioRequestMgr_destroy()",
					 { 0, 4, "audio", 0x10, a })));
	EXPECT_EQ(k.heap.liveCount(), 2u);
	// A line number is group * 32 + pin: 0 * 32 + 4 = 4 and 4 * 32 + 31 = 159.
	EXPECT_THAT(k.gpio.requestedLines(), ElementsAre(4u, 159u));
}

/* Teardown frees what nobody holds and gives its lines and claims back. */
TEST_F(Registry, TeardownFreesUnheldRecordsAndReportsHeldOnes)
{
	const u32 a = claim(0, 1, "a");
	const u32 b = claim(0, 2, "b");
	const u32 c = claim(0, 3, "c");
	// The held record is the middle one, so teardown has to carry on past a busy claim to reach
	// the oldest.
	GpioRequestNode *held = GpioClaim_get(b);
	ASSERT_NE(held, nullptr);

	EXPECT_EQ(QkGpioApi_destroy(), 0);

	EXPECT_THAT(log(),
		    ElementsAre(dumpLine("GpioRequestMgr_destroy()",
					 { 0, 3, "c", 0, c }),
				"at GpioRequestMgr_destroy() Failed, ReqNode is Busy.\n",
				dumpLine("GpioRequestMgr_destroy()",
					 { 0, 2, "b", 0, b }),
				dumpLine("GpioRequestMgr_destroy()",
					 { 0, 1, "a", 0, a })));
	EXPECT_EQ(k.heap.liveCount(), 1u);
	EXPECT_THAT(k.gpio.requestedLines(), ElementsAre(2u));
	const auto released = k.demux.cancels();
	ASSERT_THAT(released, SizeIs(2));
	EXPECT_EQ(released[0].pinName(), "GPIO0_A3");
	EXPECT_EQ(released[1].pinName(), "GPIO0_A1");
	EXPECT_EQ(GpioClaim_get(a), nullptr);
	EXPECT_EQ(GpioClaim_get(c), nullptr);

	/* The held record survives its hold and the registry stays usable. */
	GpioClaim_put(held);
	// Teardown left the held claim registered, so its handle still resolves after the put, and new
	// claims work without another init.
	EXPECT_EQ(record(b), held);
	EXPECT_NE(claim(0, 1, "a2"), 0u);
}

/* Clear drops the device's claims (kind 0) that nobody holds, silently. */
TEST_F(Registry, ClearDropsUnheldDeviceClaimsOnly)
{
	const u32 device = claim(1, 0, "dev", 0);
	// The fourth argument is the kind. Both 1 and 7 are tried to show that clear spares everything
	// but 0, not just one other kind.
	const u32 setter = claim(1, 1, "setter", 1);
	const u32 other = claim(1, 2, "other", 7);
	const u32 heldDevice = claim(1, 3, "held", 0);
	GpioRequestNode *held = GpioClaim_get(heldDevice);
	ASSERT_NE(held, nullptr);

	GpioClaim_clear();

	EXPECT_THAT(log(), IsEmpty());
	EXPECT_EQ(GpioClaim_get(device), nullptr);
	EXPECT_NE(record(setter), nullptr);
	EXPECT_NE(record(other), nullptr);
	EXPECT_EQ(record(heldDevice), held);
	EXPECT_EQ(k.heap.liveCount(), 3u);
	EXPECT_THAT(k.gpio.requestedLines(), ElementsAre(33u, 34u, 35u));
	const auto released = k.demux.cancels();
	ASSERT_THAT(released, SizeIs(1));
	EXPECT_EQ(released[0].pinName(), "GPIO1_A0");
	EXPECT_EQ(released[0].ownerName(), "dev");
	GpioClaim_put(held);

	/* A cleared pin can be claimed again. */
	claim(1, 0, "dev");
}

TEST_F(Registry, InitForgetsRecordsWithoutFreeingThem)
{
	const u32 a = claim(2, 0, "a");
	const u32 b = claim(2, 1, "b");
	const u32 c = claim(2, 2, "c");
	// One of the three is held, so init is seen to forget held and unheld records alike.
	GpioRequestNode *held = GpioClaim_get(c);

	EXPECT_EQ(QkGpioApi_init(), 0);

	EXPECT_EQ(GpioClaim_get(a), nullptr);
	EXPECT_EQ(GpioClaim_get(b), nullptr);
	EXPECT_THAT(registryDump(), IsEmpty());
	EXPECT_THAT(log(), IsEmpty());
	/* Nothing gives a forgotten claim's line back: no cancel, no holder. */
	for (const u32 handle : {a, b, c})
		EXPECT_EQ(QkGpioApi_cancelRequest(handle), -1);
	GpioClaim_put(held);
	// Retires run later than the put that causes them, so they are flushed first; otherwise the
	// checks below could pass merely because the work had not run yet.
	GpioClaim_flushRetires();
	EXPECT_EQ(k.heap.liveCount(), 3u);
	EXPECT_THAT(k.gpio.requestedLines(), ElementsAre(64u, 65u, 66u));
	EXPECT_THAT(k.gpio.calls(qksim::GpioCall::free), IsEmpty());
	EXPECT_THAT(k.demux.cancels(), IsEmpty());
}

/*
 * Teardown gives back the lines and pin-mux claims that init forgot,
 * without a line in the log: the unheld ones at once, one that a holder
 * still kept across init once its last hold goes, before teardown or
 * after it.
 */
TEST_F(Registry, TeardownGivesBackWhatInitForgot)
{
	for (const bool putBeforeTeardown : { true, false }) {
		SCOPED_TRACE(putBeforeTeardown ? "put before teardown" :
						 "put after teardown");
		const u32 a = claim(2, 0, "a");
		const u32 b = claim(2, 1, "b");
		GpioRequestNode *held = GpioClaim_get(b);
		ASSERT_NE(held, nullptr);
		ASSERT_EQ(QkGpioApi_init(), 0);
		// Both passes share one simulated kernel, so the second starts with the first one's frees
		// and cancels already counted and only the difference is checked.
		const std::size_t frees =
			k.gpio.calls(qksim::GpioCall::free).size();
		const std::size_t cancels = k.demux.cancels().size();

		if (putBeforeTeardown)
			GpioClaim_put(held);
		EXPECT_EQ(QkGpioApi_destroy(), 0);
		if (!putBeforeTeardown) {
			EXPECT_THAT(k.gpio.requestedLines(), ElementsAre(65u))
				<< "the unheld one is back at once";
			GpioClaim_put(held);
			// The last put after teardown leaves the release to the retire work, which has to run
			// before the line is back.
			qktest_runRetires();
		}

		EXPECT_THAT(k.gpio.requestedLines(), IsEmpty());
		EXPECT_EQ(k.gpio.calls(qksim::GpioCall::free).size(),
			  frees + 2);
		const auto released = k.demux.cancels();
		ASSERT_THAT(released, SizeIs(cancels + 2));
		// The order is the same in both passes, although in one of them teardown returns both
		// claims itself and in the other the second waits for its put.
		EXPECT_EQ(released[cancels].pinName(), "GPIO2_A0");
		EXPECT_EQ(released[cancels + 1].pinName(), "GPIO2_A1");
		EXPECT_EQ(k.heap.liveCount(), 0u);
		EXPECT_THAT(log(), IsEmpty());
		EXPECT_EQ(GpioClaim_get(a), nullptr);
	}
}

} // namespace
} // namespace qktest

namespace qktest {
namespace {

/*
 * A console line may take milliseconds: conflict lines, the busy line of
 * delete, print and teardown all write from copies, with interrupts on.
 */
TEST_F(Registry, RecordLinesAreWrittenOutsideTheLock)
{
	const u32 a = claim(0, 1, "a");
	const u32 b = claim(0, 2, "b");
	GpioRequestInfo other = requestInfo(0, 1, "other");
	EXPECT_EQ(QkGpioApi_request(&other, 0), -1);
	// The hold makes the cancel take its busy path; the claim then stays listed, so the dump and
	// the teardown below still meet it.
	GpioRequestNode *heldA = GpioClaim_get(a);
	EXPECT_EQ(QkGpioApi_cancelRequest(a), 0);
	GpioRequestNode_dumpAll();
	GpioRequestNode *heldB = GpioClaim_get(b);
	EXPECT_EQ(QkGpioApi_destroy(), 0);
	GpioClaim_put(heldB);
	GpioClaim_put(heldA);

	/* Conflict and dump, refusal; busy and dump; two dumps; two busy ones. */
	const auto entries = k.log.entries();
	// Three lines for the refused request, two for the busy cancel, two for the dump and two for
	// each of the two held claims at teardown: 3 + 2 + 2 + 4 = 11.
	ASSERT_THAT(entries, SizeIs(11));
	for (const auto &entry : entries) {
		EXPECT_FALSE(entry.context.irqsMasked) << entry.text;
		EXPECT_FALSE(entry.context.lockHeld) << entry.text;
	}
}

/*
 * The dumps need no memory: without it the same lines come, none of them
 * written under the registry lock.
 */
TEST_F(Registry, DumpsWithoutMemoryForACopyLoseNoLine)
{
	const u32 a = claim(1, 1, "a");
	const u32 b = claim(1, 2, "b");
	GpioRequestNode *held = GpioClaim_get(a);
	const std::vector<std::string> printed = {
		dumpLine("GpioRequestMgr_destroy()", { 1, 2, "b", 0, b }),
		dumpLine("GpioRequestMgr_destroy()", { 1, 1, "a", 0, a }),
	};

	k.heap.failNext();
	EXPECT_THAT(registryDump(), ::testing::ElementsAreArray(printed));

	k.log.clear();
	// Armed again so that teardown, too, starts with its next allocation set to fail.
	k.heap.failNext();
	EXPECT_EQ(QkGpioApi_destroy(), 0);
	// The unheld newer claim prints its line alone, while the held one is preceded by the busy
	// line.
	EXPECT_THAT(log(),
		    ElementsAre(printed[0],
				"at GpioRequestMgr_destroy() Failed, ReqNode is Busy.\n",
				printed[1]));
	for (const auto &entry : k.log.entries()) {
		EXPECT_FALSE(entry.context.irqsMasked) << entry.text;
		EXPECT_FALSE(entry.context.lockHeld) << entry.text;
	}
	EXPECT_THAT(k.gpio.requestedLines(), ElementsAre(33u));
	GpioClaim_put(held);
}

} // namespace
} // namespace qktest
