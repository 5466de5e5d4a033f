// SPDX-License-Identifier: GPL-2.0
/*
 * The registry's change counts and the wake-ups of the listing's
 * watchers: one count and one wake-up per change, none for a request that
 * joins a claim, and never under the registry lock.
 */
#include "sim_test.h"

#include <algorithm>

namespace qktest {
namespace {

using qksim::Service;

class ClaimChanges : public SimTest {
protected:
	/* The counts run on from earlier tests: each test counts from here. */
	void SetUp() override
	{
		SimTest::SetUp();
		GpioRequestMgr_changes(&before);
	}

	struct Seen {
		u64 claimed, cancelled, released, cleared;
		long wakeups;
		bool operator==(const Seen &) const = default;
	};

	Seen seen() const
	{
		GpioRequestChanges changes;
		const auto entries = k.journal.entries();

		GpioRequestMgr_changes(&changes);
		return { changes.claimed - before.claimed,
			 changes.cancelled - before.cancelled,
			 changes.released - before.released,
			 changes.cleared - before.cleared,
			 std::count_if(entries.begin(), entries.end(),
				       [](const auto &entry) {
					       return entry.service ==
						      Service::claims_changed;
				       }) };
	}

	GpioRequestChanges before;
};

TEST_F(ClaimChanges, EachChangeIsCountedOnceAndWakesTheWatchersOnce)
{
	const u32 amp = claim(3, 13, "amp");
	EXPECT_EQ(seen(), (Seen{ 1, 0, 0, 0, 1 }));

	EXPECT_EQ(claim(3, 13, "AMP"), amp);
	EXPECT_EQ(seen(), (Seen{ 1, 0, 0, 0, 1 }));

	GpioRequestNode *held = GpioRequestMgr_acquire(amp);
	ASSERT_EQ(QkGpioApi_cancelRequest(amp), 0);
	EXPECT_EQ(seen(), (Seen{ 1, 1, 0, 0, 2 }));
	GpioRequestMgr_release(held);
	EXPECT_EQ(seen(), (Seen{ 1, 1, 1, 0, 3 }));

	ASSERT_EQ(QkGpioApi_cancelRequest(claim(0, 1, "led")), 0);
	EXPECT_EQ(seen(), (Seen{ 2, 2, 1, 0, 5 }));

	claim(0, 2, "a");
	claim(0, 3, "b");
	claim(0, 4, "kernel", 1);
	ASSERT_EQ(QkGpioApi_clear(), 0);
	EXPECT_EQ(seen(), (Seen{ 5, 2, 1, 2, 9 }));
	ASSERT_EQ(QkGpioApi_clear(), 0);
	EXPECT_EQ(seen(), (Seen{ 5, 2, 1, 2, 9 }));

	/* Refusals change nothing. */
	GpioRequestInfo refused = requestInfo(0, 4, "other");
	EXPECT_EQ(QkGpioApi_request(&refused, 0), -1);
	EXPECT_EQ(QkGpioApi_cancelRequest(0x7777), -1);
	EXPECT_EQ(seen(), (Seen{ 5, 2, 1, 2, 9 }));

	for (const auto &entry : k.journal.entries()) {
		if (entry.service == Service::claims_changed) {
			EXPECT_FALSE(entry.context.lockHeld);
		}
	}
}

} // namespace
} // namespace qktest
