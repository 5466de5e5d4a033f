// SPDX-License-Identifier: GPL-2.0
#include "rcu.h"

#include "kernel_sim.h"

#include <mutex>

namespace qksim {

namespace {

thread_local int readDepth;

} // namespace

void Rcu::readLock()
{
	if (readDepth++ == 0)
		readers_.lock_shared();
}

void Rcu::readUnlock()
{
	if (--readDepth == 0)
		readers_.unlock_shared();
}

void Rcu::synchronize()
{
	if (inReadSection()) {
		sim().violations.add("a grace period waited for inside an RCU "
				     "read section");
		return;
	}
	std::unique_lock wait(readers_);
	/* No reader is left that started before this moment. */
	++gracePeriods_;
}

void Rcu::wait()
{
	synchronize();
	++waits_;
}

bool Rcu::inReadSection() const
{
	return readDepth > 0;
}

} // namespace qksim
