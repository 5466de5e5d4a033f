// SPDX-License-Identifier: GPL-2.0
#include "clock.h"

#include <thread>
#include <utility>

namespace qksim {

// Keeps simulated time and a list of the waits that moved it. Both kinds of wait record themselves
// under the mutex and then advance the atomic time.
std::uint64_t Clock::nowNs() const
{
	return nowNs_.load();
}

void Clock::sleep(const CallContext &context, DelayKind kind,
		  unsigned long min, unsigned long max, std::uint64_t ns)
{
	std::function<void()> hook;

	{
		std::lock_guard lock(mutex_);
		delays_.push_back({ kind, min, max, context });
		// The exchange makes the hook run once. It is called after the mutex is released, so it
		// may use the clock itself, and before time advances.
		hook = std::exchange(nextSleepHook_, nullptr);
	}
	if (hook)
		hook();
	nowNs_ += ns;
	std::this_thread::yield();
}

void Clock::busyWait(const CallContext &context, DelayKind kind,
		     unsigned long amount, std::uint64_t ns)
{
	{
		std::lock_guard lock(mutex_);
		delays_.push_back({ kind, amount, amount, context });
	}
	nowNs_ += ns;
}

void Clock::onNextSleep(std::function<void()> hook)
{
	std::lock_guard lock(mutex_);
	nextSleepHook_ = std::move(hook);
}

std::vector<Delay> Clock::delays() const
{
	std::lock_guard lock(mutex_);
	return delays_;
}

void Clock::reset()
{
	std::lock_guard lock(mutex_);
	delays_.clear();
	nextSleepHook_ = nullptr;
	nowNs_ = 0;
}

} // namespace qksim
