// SPDX-License-Identifier: GPL-2.0
/*
 * Handles: never 0, unique among the records, not a kernel address, and a
 * stale one never names a later claim.
 */
#include "sim_test.h"

#include <cstdint>
#include <set>

namespace qktest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

class Handle : public SimTest {};

TEST_F(Handle, NeverZeroUniqueAndNotTheRecordAddress)
{
	std::set<u32> handles;

	for (u32 group = 0; group < 5; group++)
		for (u32 num = 0; num < 32; num++)
			handles.insert(claim(group, num, "all"));

	EXPECT_THAT(handles, SizeIs(160));
	EXPECT_EQ(handles.count(0), 0u);
	/* Nor any part of its record's address. */
	for (const u32 handle : handles) {
		const auto address = reinterpret_cast<std::uintptr_t>(record(handle));
		EXPECT_NE(static_cast<u32>(address), handle);
		EXPECT_NE(static_cast<u32>(address >> 32), handle);
	}
	const auto dump = registryDump();
	ASSERT_THAT(dump, SizeIs(160));
	EXPECT_EQ(dump.back(), dumpLine("GpioRequestMgr_destroy()",
					{ 0, 0, "all", 0, *handles.begin() }));
}

/* The allocator hands the freed record's memory to the next claim. */
TEST_F(Handle, StaleHandleDoesNotNameALaterClaimAtTheSameAddress)
{
	k.heap.reuseFreedBlocks(true);
	const u32 stale = claim(0, 1, "audio");
	void *block = k.heap.allocations().back().block;
	ASSERT_EQ(QkGpioApi_cancelRequest(stale), 0);

	const u32 later = claim(0, 2, "radio");
	ASSERT_TRUE(k.heap.allocations().back().reused);
	ASSERT_EQ(k.heap.allocations().back().block, block);

	EXPECT_NE(later, stale);
	EXPECT_EQ(GpioClaim_get(stale), nullptr);
	EXPECT_EQ(QkGpioApi_cancelRequest(stale), -1);
	EXPECT_EQ(QkGpioApi_write(stale, 1), -1);
	EXPECT_NE(record(later), nullptr);
	EXPECT_THAT(k.gpio.calls(qksim::GpioCall::free), SizeIs(1));
}

TEST_F(Handle, HandlesOfForgottenRecordsNameNothingLater)
{
	const u32 forgotten = claim(4, 4, "audio");
	QkGpioApi_init();

	const u32 later = claim(4, 5, "audio");

	EXPECT_NE(later, forgotten);
	EXPECT_EQ(GpioClaim_get(forgotten), nullptr);
	EXPECT_THAT(log(), IsEmpty());
}

TEST_F(Handle, CounterWrapSkipsZeroAndHandlesInUse)
{
	/* Setting the counter is the only way to reach the wrap in a test. */
	qktest_setLastHandle(0xFFFFFFFD);
	const u32 a = claim(0, 1, "a");
	const u32 b = claim(0, 2, "b");
	const u32 c = claim(0, 3, "c");
	EXPECT_EQ(a, 0xFFFFFFFEu);
	EXPECT_EQ(b, 0xFFFFFFFFu);
	EXPECT_EQ(c, 1u);

	/* Around again: every value still carried by a record is passed over. */
	qktest_setLastHandle(0xFFFFFFFD);
	const u32 d = claim(0, 4, "d");
	EXPECT_EQ(d, 2u);
	ASSERT_EQ(QkGpioApi_cancelRequest(b), 0);
	qktest_setLastHandle(0xFFFFFFFD);
	EXPECT_EQ(claim(0, 5, "e"), 0xFFFFFFFFu);
	EXPECT_EQ(record(a)->claim.req.num, 1u);
	EXPECT_EQ(record(c)->claim.req.num, 3u);
}

/*
 * Claims whose handles are GPIO_HANDLES_SLOTS apart share a slot of the
 * lookup: the first keeps it, the other is found in the table alone. Each
 * is read and written as its own, whichever leaves first, and a handle
 * that names nothing answers as ever, also while its slot holds another
 * claim.
 */
TEST_F(Handle, ClaimsThatShareASlotAreEachFoundUntilTheirOwnCancel)
{
	const u32 first = claim(0, 1, "a");
	makeOutput(first, 0);
	qktest_setLastHandle(first + GPIO_HANDLES_SLOTS - 1);
	const u32 second = claim(0, 2, "b");
	ASSERT_EQ(second, first + GPIO_HANDLES_SLOTS);
	makeOutput(second, 1);

	EXPECT_EQ(QkGpioApi_read(first), 0);
	EXPECT_EQ(QkGpioApi_read(second), 1);

	/* The slot's holder leaves: the other is still found, now alone. */
	ASSERT_EQ(QkGpioApi_cancelRequest(first), 0);
	EXPECT_EQ(QkGpioApi_write(second, 0), 0);
	EXPECT_EQ(QkGpioApi_read(second), 0);
	/* A third comes into the empty slot; the second's leaving keeps it. */
	qktest_setLastHandle(first + 2 * GPIO_HANDLES_SLOTS - 1);
	const u32 third = claim(0, 3, "c");
	ASSERT_EQ(third, first + 2 * GPIO_HANDLES_SLOTS);
	makeOutput(third, 1);
	ASSERT_EQ(QkGpioApi_cancelRequest(second), 0);
	EXPECT_EQ(QkGpioApi_read(third), 1);
	EXPECT_THAT(log(), IsEmpty());

	/* Stale handles of that slot, which holds the third claim. */
	EXPECT_EQ(QkGpioApi_read(first), 2);
	EXPECT_EQ(QkGpioApi_write(second, 1), -1);
	EXPECT_EQ(QkGpioApi_cancelRequest(second), -1);
	EXPECT_THAT(log(), ElementsAre(
		strprintf("at QkGpioApi_read() Gpio is not Occupied <Error>, "
			  "handle: 0x%X!\n", first),
		strprintf("at QkGpioApi_write() Gpio is not Occupied <Error>, "
			  "handle: 0x%X!\n", second),
		strprintf("at QkGpioApi_cancelRequest() Gpio is not Occupied, "
			  "handle: 0x%X!\n", second)));
	EXPECT_EQ(record(third)->claim.req.num, 3u);
}

} // namespace
} // namespace qktest
