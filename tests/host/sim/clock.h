// SPDX-License-Identifier: GPL-2.0
#pragma once

#include "call_context.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace qksim {

/* A busTransfer is the sleep of a controller behind a bus, in its callback. */
enum class DelayKind { usleepRange, udelay, busTransfer };

struct Delay {
	DelayKind kind;
	/* In the unit of the call: usleep_range and udelay take microseconds. */
	unsigned long min;
	unsigned long max;
	CallContext context;
};

/* Simulated time: it moves only when the code under test waits. */
class Clock {
public:
	/* The wall clock reads this when the simulated time is 0: 2023-11-14. */
	static constexpr std::uint64_t wallClockStartNs =
		1700000000ull * 1000000000ull;

	std::uint64_t nowNs() const;
	/* A sleep lasts its lower bound. */
	void sleep(const CallContext &context, DelayKind kind,
		   unsigned long min, unsigned long max, std::uint64_t ns);
	void busyWait(const CallContext &context, DelayKind kind,
		      unsigned long amount, std::uint64_t ns);
	/* Runs @hook in the next sleep, as another task would run then. */
	void onNextSleep(std::function<void()> hook);
	std::vector<Delay> delays() const;
	/* Delayed work: @work runs once the time reaches @dueNs. */
	void arm(void *work, std::uint64_t dueNs, std::function<void()> run);
	/* true if @work was armed. */
	bool disarm(void *work);
	/* Moves the time on by @ns, running each work that falls due. */
	void advance(std::uint64_t ns);
	void reset();

private:
	std::atomic<std::uint64_t> nowNs_{ 0 };
	mutable std::mutex mutex_;
	std::vector<Delay> delays_;
	std::function<void()> nextSleepHook_;
	struct Timer {
		std::uint64_t dueNs;
		std::function<void()> run;
	};
	std::map<void *, Timer> timers_;
};

} // namespace qksim
