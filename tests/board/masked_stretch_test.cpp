// SPDX-License-Identifier: MIT
// The longest stretch with interrupts masked, as the probe module sees it
// on CPU 0: during QK_GPIO_PRINT and during unload, with 160 claims and
// with 1 (the dumps are written to the console outside the registry lock,
// so the stretch does not grow with the number of claims); during a read
// of the claims listing and an open of the events file, which any user
// may make, with 160 claims (both copy the claims a batch at a time, as
// PRINT does, so neither masks longer than PRINT); and during
// requests and cancels, with no waiter on the events file and with
// thousands (a change wakes them after the registry lock is dropped).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <unistd.h>

#include "qkgpio/base/unique_fd.hpp"
#include "qkgpio/qkgpio.hpp"
#include "support/kernel_module.hpp"
#include "support/kmemleak.hpp"
#include "support/qkdemux.hpp"
#include "support/stretch_probe.hpp"

namespace board {
namespace {

// A shared host stalls the emulated CPU now and then: the least of a few
// rounds is the stretch the code itself makes.
constexpr int rounds = 5;
// Generous: a stretch that grew with the claims would be about 160 times
// longer; the longest of 160 console lines is a little longer than one.
constexpr double growthFactor = 20;
constexpr double slackMicros = 1000;
// The probe sees a stretch to one run of its timer at best: two stretches
// that differ by less are the same to it.
constexpr double probePeriodMicros = 100;

// Requests and cancels with waiters on the events file, as an
// unprivileged process can add them (one open file, duplicated, each
// descriptor in one epoll set): the waiters, and the requests and cancels
// of a round, fewer with many waiters, so that every round takes about
// as long and meets as many of the host's pauses.
struct WaitersCase {
	unsigned int waiters;
	int pairs;
};
constexpr WaitersCase noWaiter{0, 200};
// What a wait queue wakes in one section with interrupts masked (the
// kernel's WAITQUEUE_WALK_BREAK_CNT) before it lets interrupts in again.
constexpr WaitersCase oneWakeSection{64, 200};
constexpr WaitersCase manyWaiters{6000, 20};
// Waking all of manyWaiters in one masked section takes tens of
// milliseconds on the debug boards (46 ms on the smp one).
constexpr double wakeSlackMicros = 2000;

// Runs the calling thread on CPU 0 while it lives.
class OnCpu0 {
public:
	OnCpu0()
	{
		EXPECT_EQ(::sched_getaffinity(0, sizeof(saved_), &saved_), 0);
		cpu_set_t cpu0;
		CPU_ZERO(&cpu0);
		CPU_SET(0, &cpu0);
		EXPECT_EQ(::sched_setaffinity(0, sizeof(cpu0), &cpu0), 0);
	}
	~OnCpu0() { ::sched_setaffinity(0, sizeof(saved_), &saved_); }
	OnCpu0(const OnCpu0 &) = delete;
	OnCpu0 &operator=(const OnCpu0 &) = delete;

private:
	cpu_set_t saved_;
};

struct Stretches {
	double print = std::numeric_limits<double>::max();
	double unload = std::numeric_limits<double>::max();
	double listing = std::numeric_limits<double>::max();
	double eventsOpen = std::numeric_limits<double>::max();
};

// Reads the claims listing to its end, as any user may.
void readListing()
{
	const auto listing = qkgpio::base::UniqueFd::open(
		"/proc/driver/qk_gpio/claims", O_RDONLY);
	char buffer[4096];
	while (::read(listing.get(), buffer, sizeof(buffer)) > 0) {
	}
}

class MaskedStretch : public ::testing::Test {
protected:
	void SetUp() override
	{
		stopPeriodicKmemleakScans();
		qkgpio_.ensureUnloaded();
		qkdemux_.ensureLoaded();
		QkDemux::refuseNone();
	}

	void TearDown() override { qkgpio_.ensureUnloaded(); }

	// The least of the rounds' longest stretches, with `claims` claims.
	Stretches measure(std::uint32_t claims)
	{
		Stretches least;
		for (int round = 0; round < rounds; ++round) {
			EXPECT_EQ(qkgpio_.load(), 0);
			{
				const qkgpio::Device device;
				for (std::uint32_t line = 0; line < claims; ++line)
					device.claim({line / 32, line % 32}, "audio")
						.detach();
				probe_.reset();
				device.print();
				least.print = std::min(least.print,
						       probe_.longestMicros());
				probe_.reset();
				readListing();
				least.listing = std::min(least.listing,
							 probe_.longestMicros());
				probe_.reset();
				const auto events = qkgpio::base::UniqueFd::open(
					"/proc/driver/qk_gpio/events", O_RDONLY);
				least.eventsOpen = std::min(
					least.eventsOpen, probe_.longestMicros());
			}
			probe_.reset();
			EXPECT_EQ(qkgpio_.unload(), 0);
			least.unload =
				std::min(least.unload, probe_.longestMicros());
		}
		return least;
	}

	// The longest stretch during the requests and cancels of `round`.
	double measureChanges(const qkgpio::Device &device,
			      const WaitersCase &round) const;

	// Every call is made on CPU 0, where the probe's timer runs: on the
	// two-processor kernel too.
	const OnCpu0 onCpu0_;
	const KernelModule qkgpio_{"QkGpio.ko", "QkGpio"};
	const KernelModule qkdemux_{"QkDemux.ko", "QkDemux"};
	const StretchProbe probe_;
};

// An open events file and `count` duplicates of it in one epoll set: each
// is a waiter on the file's wait queue that every change wakes.
class EventsWaiters {
public:
	explicit EventsWaiters(unsigned int count)
		: file_(qkgpio::base::UniqueFd::open(
			  "/proc/driver/qk_gpio/events", O_RDONLY | O_NONBLOCK)),
		  epoll_(::epoll_create1(EPOLL_CLOEXEC))
	{
		const rlimit room{count + 64, count + 64};
		EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &room), 0);
		EXPECT_TRUE(epoll_);
		for (unsigned int i = 0; i < count; ++i) {
			qkgpio::base::UniqueFd dup(::dup(file_.get()));
			epoll_event event{};
			event.events = EPOLLIN;
			EXPECT_EQ(::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD,
					      dup.get(), &event),
				  0);
			dups_.push_back(std::move(dup));
		}
	}

	// Reads what is queued, so that the next change finds it empty.
	void drain() const
	{
		char buffer[4096];
		while (::read(file_.get(), buffer, sizeof(buffer)) > 0) {
		}
	}

private:
	qkgpio::base::UniqueFd file_;
	qkgpio::base::UniqueFd epoll_;
	std::vector<qkgpio::base::UniqueFd> dups_;
};

double MaskedStretch::measureChanges(const qkgpio::Device &device,
				     const WaitersCase &round) const
{
	const EventsWaiters events(round.waiters);
	events.drain();
	probe_.reset();
	for (int pair = 0; pair < round.pairs; ++pair)
		device.claim({3, 13}, "audio").cancel();
	return probe_.longestMicros();
}

TEST_F(MaskedStretch, PrintAndUnloadDoNotGrowWithTheClaims)
{
	const Stretches one = measure(1);
	const Stretches all = measure(160);

	std::printf("masked stretch (us, least of %d): PRINT 1 claim %.0f, "
		    "160 claims %.0f; unload 1 claim %.0f, 160 claims %.0f\n",
		    rounds, one.print, all.print, one.unload, all.unload);
	EXPECT_LT(all.print, growthFactor * one.print + slackMicros);
	EXPECT_LT(all.unload, growthFactor * one.unload + slackMicros);

	// Any user may read the listing or open the events file: with every
	// line claimed, neither masks longer than PRINT, which copies the
	// same records a batch at a time (as far as the probe can tell).
	std::printf("masked stretch (us, least of %d), 160 claims: listing "
		    "read %.0f, events open %.0f\n",
		    rounds, all.listing, all.eventsOpen);
	EXPECT_LE(all.listing, all.print + probePeriodMicros);
	EXPECT_LE(all.eventsOpen, all.print + probePeriodMicros);
}

// A change wakes the events file's waiters once the registry lock is
// dropped: thousands of them, which any user can add, do not lengthen the
// masked stretches of a request or a cancel beyond what the wait queue's
// own sections of a few dozen wake-ups take. The board's idle stretch is
// the kernel's own (its interrupts and softirqs, and the emulator's
// pauses).
TEST_F(MaskedStretch, RequestAndCancelDoNotGrowWithTheEventsWaiters)
{
	constexpr double unmeasured = std::numeric_limits<double>::max();
	double none = unmeasured;
	double few = unmeasured;
	double many = unmeasured;
	double idle = unmeasured;
	ASSERT_EQ(qkgpio_.load(), 0);
	{
		const qkgpio::Device device;
		// Interleaved, so that a busy spell of the host meets each.
		for (int round = 0; round < rounds; ++round) {
			const auto start = std::chrono::steady_clock::now();
			none = std::min(none, measureChanges(device, noWaiter));
			const auto took = std::chrono::steady_clock::now() - start;
			few = std::min(few, measureChanges(device, oneWakeSection));
			many = std::min(many, measureChanges(device, manyWaiters));
			probe_.reset();
			std::this_thread::sleep_for(took);
			idle = std::min(idle, probe_.longestMicros());
		}
	}
	EXPECT_EQ(qkgpio_.unload(), 0);

	std::printf("masked stretch (us, least of %d): requests and cancels "
		    "with the events file open, no waiter %.0f (%d calls), "
		    "%u epoll waiters %.0f (%d calls), %u epoll waiters %.0f "
		    "(%d calls); the board idle %.0f\n",
		    rounds, none, 2 * noWaiter.pairs, oneWakeSection.waiters,
		    few, 2 * oneWakeSection.pairs, manyWaiters.waiters, many,
		    2 * manyWaiters.pairs, idle);
	EXPECT_LT(many, few + wakeSlackMicros);
}

} // namespace
} // namespace board
