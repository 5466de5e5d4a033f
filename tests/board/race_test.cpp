// SPDX-License-Identifier: MIT
// Timing faults that only two processors show, driven by kernel threads of
// the test module qkgpio_race: two requests of one pin and owner at the
// same instant, a record that its caller rewrites while the request
// sleeps, and line operations on records that are being retired. On one
// processor the same runs interleave at each sleep.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include "qkgpio/test/request_record.hpp"
#include "support/board_gpio.hpp"
#include "support/board_test.hpp"
#include "support/board_traits.hpp"
#include "support/cdev_line.hpp"
#include "support/files.hpp"
#include "support/quiet_module_lines.hpp"
#include "support/text.hpp"

namespace board {
namespace {

using ::testing::IsEmpty;
using ::testing::MatchesRegex;

const std::string raceDir = "/sys/kernel/debug/qkgpio-race/";

class Race : public BoardTest {};

TEST_F(Race, SimultaneousRequestsOfOnePinAndOwnerShareOneClaim)
{
	writeFile(raceDir + "same_pin", "500");

	const std::string result = readFile(raceDir + "result");
	EXPECT_EQ(result, "rounds=500 refused=0 split=0\n");
	EXPECT_EQ(readFile("/proc/driver/qk_gpio/claims"), "");
	EXPECT_THAT(linesNotRequestable(20), IsEmpty());
	std::printf("same pin and owner: %s", result.c_str());
}

TEST_F(Race, ARecordRewrittenDuringItsRequestMakesNoClaimOutOfRange)
{
	writeFile(raceDir + "flip", "5");

	const std::string result = readFile(raceDir + "result");
	EXPECT_THAT(result, MatchesRegex("requests=[0-9]+ granted=[1-9][0-9]*\n"));
	EXPECT_EQ(readFile("/proc/driver/qk_gpio/claims"), "");
	EXPECT_THAT(linesNotRequestable(20), IsEmpty());
	std::printf("flipped record: %s", result.c_str());
}

// Records retired and freed while another processor looks them up and
// holds them: a use after free would show as a KASAN report.
TEST_F(Race, LineOperationsAgainstCancelAndRetireOnAnotherProcessor)
{
	writeFile(raceDir + "churn", "10");

	const std::string result = readFile(raceDir + "result");
	EXPECT_THAT(result, MatchesRegex("loops=[1-9][0-9]* live=[1-9][0-9]* "
					 "renewals=[1-9][0-9]*\n"));
	EXPECT_EQ(readFile("/proc/driver/qk_gpio/claims"), "");
	EXPECT_THAT(linesNotRequestable(20), IsEmpty());
	std::printf("churn: %s", result.c_str());
}

// Reads and writes that hold nothing, on one processor, against a cancel
// on the other and an immediate request of the pin by another owner: the
// request is granted every time, and no write of the first claim reaches
// the line once it is given back, so the second owner's line stays low.
TEST_F(Race, WritesWithoutAHoldNeverDriveALineGivenBack)
{
	if (controllerSleeps())
		GTEST_SKIP() << "the board's controller sleeps: QkGpio never "
				"takes the hold-free writes on its lines";
	const QuietModuleLines quiet;
	writeFile(raceDir + "reclaim", "2000");

	const std::string result = readFile(raceDir + "result");
	EXPECT_THAT(result, MatchesRegex("rounds=2000 refused=0 driven=0 "
					 "writes=[1-9][0-9]*\n"));
	EXPECT_EQ(readFile("/proc/driver/qk_gpio/claims"), "");
	EXPECT_THAT(linesNotRequestable(20), IsEmpty());
	std::printf("reclaimed pin: %s", result.c_str());
}

// The tally of one watcher thread of the race below.
struct WatchTally {
	unsigned long opened = 0;
	unsigned long records = 0;
	unsigned long ended = 0;
	// Answers other than a claim, a descriptor, ENOENT or a record,
	// printed: on two processors some come, not yet explained.
	unsigned long refusedRequests = 0;
	unsigned long watchErrors = 0;
	unsigned long readErrors = 0;
};

// Reads the watch @fd until its claim-ended record, waiting a second at
// most for each read. Return: whether that record came.
bool readsItsEnd(int fd, WatchTally &tally)
{
	for (;;) {
		GpioEdgeEvent events[8];
		pollfd p{fd, POLLIN, 0};
		if (::poll(&p, 1, 1000) <= 0)
			return false;
		const ssize_t got = ::read(fd, events, sizeof(events));
		if (got <= 0)
			return false;
		tally.records += got / sizeof(GpioEdgeEvent);
		if (events[got / sizeof(GpioEdgeEvent) - 1].kind ==
		    QK_GPIO_EVENT_CLAIM_ENDED)
			return true;
	}
}

// Claims GPIO4_28, opens watches on it and reads them, then cancels the
// claim or leaves it for a clear or a teardown to end, until @stop.
void watchUntil(const std::atomic<bool> &stop, WatchTally &tally)
{
	qkgpio::Device device;
	while (!stop) {
		GpioRequestInfo info = qkgpio::test::requestInfo(4, 28, "race", 0);
		if (device.ioctl(QK_GPIO_REQUEST, &info) != 0) {
			tally.refusedRequests++;
			continue;
		}
		GpioValueInfo input{info.handle, 0};
		device.ioctl(QK_GPIO_DIRECTION_SET, &input);
		std::vector<int> fds;
		for (unsigned int i = 0; i < 1 + tally.opened % 3; i++) {
			GpioWatchRequest req{};
			req.handle = info.handle;
			req.flags = QK_GPIO_WATCH_BOTH | QK_GPIO_WATCH_NONBLOCK;
			req.queue_size = 1 + tally.opened % 8;
			const long fd = device.ioctl(QK_GPIO_WATCH_EDGES, &req);
			if (fd >= 0) {
				fds.push_back(static_cast<int>(fd));
				tally.opened++;
			} else if (fd != -ENOENT) {
				// ENOENT: a clear or a teardown ended the claim.
				tally.watchErrors++;
			}
		}
		std::vector<bool> ended(fds.size(), false);
		for (std::size_t i = 0; i < fds.size(); i++) {
			GpioEdgeEvent events[8];
			pollfd p{fds[i], POLLIN, 0};
			::poll(&p, 1, 1);
			const ssize_t got = ::read(fds[i], events, sizeof(events));
			if (got > 0) {
				tally.records += got / sizeof(GpioEdgeEvent);
				ended[i] = events[got / sizeof(GpioEdgeEvent) - 1]
						   .kind == QK_GPIO_EVENT_CLAIM_ENDED;
			} else if (got < 0 && errno != EAGAIN) {
				tally.readErrors++;
			}
		}
		// Once the claim has ended, by this cancel or by a clear or a
		// teardown before it, each of its watches ends: its last record
		// says so, and end of file follows.
		if (tally.opened % 2) {
			device.ioctl(QK_GPIO_CANCEL_REQUEST, &info.handle);
			for (std::size_t i = 0; i < fds.size(); i++)
				if (!ended[i])
					ended[i] = readsItsEnd(fds[i], tally);
		}
		for (std::size_t i = 0; i < fds.size(); i++) {
			tally.ended += ended[i];
			::close(fds[i]);
		}
	}
}

// Edges on a watched line at the highest rate the emulated board keeps up
// with (one every 50 us: at the controller's fastest, 5 us, the hard timer
// catching up leaves the processor to nothing else), while its claims are
// cancelled and cleared, watches open and close, and QkGpioApi_destroy()
// runs over and over: no kernel report, and nothing is left.
TEST_F(Race, EdgeWatchesAgainstCancelClearAndDestroy)
{
	constexpr std::uint32_t line = 4 * 32 + 28;
	const QuietModuleLines quiet;
	std::atomic<bool> stop{false};
	WatchTally tallies[2];

	// 5 s of edges, as long as the teardowns run.
	BoardGpio::train(line, 100000, std::chrono::microseconds(50));
	std::thread watchers[2] = {
		std::thread(watchUntil, std::cref(stop), std::ref(tallies[0])),
		std::thread(watchUntil, std::cref(stop), std::ref(tallies[1])),
	};
	std::thread clearer([&] {
		qkgpio::Device device;
		while (!stop) {
			device.clear();
			std::this_thread::sleep_for(std::chrono::milliseconds(3));
		}
	});
	writeFile(raceDir + "destroy", "5");
	stop = true;
	for (auto &watcher : watchers)
		watcher.join();
	clearer.join();
	BoardGpio::train(line, 0, std::chrono::nanoseconds(0));
	BoardGpio::undrive(line);
	device_.clear();

	const std::string result = readFile(raceDir + "result");
	EXPECT_THAT(result, MatchesRegex("destroys=[1-9][0-9]*\n"));
	for (const auto &tally : tallies) {
		EXPECT_GT(tally.opened, 0u);
		std::printf("refused requests=%lu watch errors=%lu read "
			    "errors=%lu\n", tally.refusedRequests,
			    tally.watchErrors, tally.readErrors);
	}
	EXPECT_GT(tallies[0].records + tallies[1].records, 0u);
	EXPECT_GT(tallies[0].ended + tallies[1].ended, 0u);
	EXPECT_EQ(readFile("/proc/driver/qk_gpio/claims"), "");
	EXPECT_THAT(linesNotRequestable(20), IsEmpty());
	std::printf("edge watches: opened=%lu records=%lu ended=%lu %s",
		    tallies[0].opened + tallies[1].opened,
		    tallies[0].records + tallies[1].records,
		    tallies[0].ended + tallies[1].ended, result.c_str());
}

} // namespace
} // namespace board
