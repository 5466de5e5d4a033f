// SPDX-License-Identifier: GPL-2.0
#pragma once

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
	void synchronize();
	/* Whether the calling thread is inside a read section. */
	bool inReadSection() const;

private:
	std::shared_mutex readers_;
};

} // namespace qksim
