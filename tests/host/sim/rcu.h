// SPDX-License-Identifier: GPL-2.0
#pragma once

#include <atomic>
#include <cstdint>
#include <shared_mutex>

namespace qksim {

/*
 * RCU for host threads: a reader holds a shared lock for its read section,
 * and a grace period takes the lock exclusively, so it ends only when every
 * reader that started before it has left.
 */
class Rcu {
public:
	void readLock();
	void readUnlock();
	/*
	 * Waits for the readers. Called inside a read section, where the
	 * kernel would deadlock (or, on Tiny RCU, return at once), it reports
	 * a violation and returns without waiting, as Tiny RCU does.
	 */
	void synchronize();
	/* A grace period that a caller waits for (synchronize_rcu()). */
	void wait();
	/* Whether the calling thread is inside a read section. */
	bool inReadSection() const;
	/* The number of grace periods so far. */
	std::uint64_t gracePeriods() const { return gracePeriods_; }
	/* The number of them that a caller waited for. */
	std::uint64_t waits() const { return waits_; }

private:
	std::shared_mutex readers_;
	std::atomic<std::uint64_t> gracePeriods_{0};
	std::atomic<std::uint64_t> waits_{0};
};

} // namespace qksim
