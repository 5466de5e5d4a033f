// SPDX-License-Identifier: GPL-2.0
#include "clock.h"

#include <thread>
#include <utility>

namespace qksim {

// Keeps simulated time, a record of the waits, and the timers of delayed work. Sleeps and busy
// waits add their length to the time but run no timers; advance() does that, earliest first. The
// mutex guards the lists and the hook, while the time is atomic and can be read without it.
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
		hook = std::exchange(nextSleepHook_, nullptr);
	}
	// Called with the mutex released, so the hook may use the clock itself, and before the time
	// moves on.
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

void Clock::arm(void *work, std::uint64_t dueNs, std::function<void()> run)
{
	std::lock_guard lock(mutex_);
	timers_[work] = { dueNs, std::move(run) };
}

bool Clock::disarm(void *work)
{
	std::lock_guard lock(mutex_);
	return timers_.erase(work) > 0;
}

void Clock::advance(std::uint64_t ns)
{
	const std::uint64_t end = nowNs_ + ns;

	for (;;) {
		std::function<void()> run;
		{
			std::lock_guard lock(mutex_);
			auto next = timers_.end();
			for (auto it = timers_.begin(); it != timers_.end(); ++it)
				if (it->second.dueNs <= end &&
				    (next == timers_.end() ||
				     it->second.dueNs < next->second.dueNs))
					next = it;
			if (next == timers_.end())
				break;
			// Work already overdue runs at the present time; the clock is not set back to its due
			// time.
			if (next->second.dueNs > nowNs_)
				nowNs_ = next->second.dueNs;
			// The timer is removed before its work runs, so the work can arm itself again.
			run = std::move(next->second.run);
			timers_.erase(next);
		}
		run();
	}
	nowNs_ = end;
}

void Clock::reset()
{
	std::lock_guard lock(mutex_);
	timers_.clear();
	delays_.clear();
	nextSleepHook_ = nullptr;
	nowNs_ = 0;
}

} // namespace qksim
