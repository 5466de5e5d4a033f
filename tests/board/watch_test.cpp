// Watching the claims as they change: qkgpio monitor prints the changes
// that other processes and kernel callers make.
#include <chrono>
#include <string>
#include <thread>

#include <gmock/gmock.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qkgpio/base/unique_fd.hpp"
#include "support/board_test.hpp"
#include "support/kernel_api.hpp"
#include "support/program_run.hpp"
#include "support/text.hpp"

namespace board {
namespace {

using ::testing::MatchesRegex;
using ::testing::StartsWith;

const std::string tool = "/bin/qkgpio";

// The line without the UTC time that it starts with, checked as one.
std::string withoutTime(const std::string &line)
{
	const std::string digits2 = "[0-9][0-9]";
	EXPECT_THAT(line.substr(0, 24),
		    MatchesRegex(digits2 + digits2 + "-" + digits2 + "-" +
				 digits2 + "T" + digits2 + ":" + digits2 + ":" +
				 digits2 + "\\.[0-9]" + digits2 + "Z"))
		<< line;
	return line.size() > 24 ? line.substr(24) : "";
}

class Watch : public BoardTest {};

// qkgpio monitor ARGS, once it watches: it has read the listing.
std::unique_ptr<RunningProgram> startMonitor(std::vector<std::string> args)
{
	args.insert(args.begin(), {tool, "monitor"});
	auto monitor = std::make_unique<RunningProgram>(args);
	for (int i = 0; i < 500 && !monitor->holdsOpen("/events"); ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	// Opened just before the first read.
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	return monitor;
}

TEST_F(Watch, MonitorPrintsTheRequestAndTheCancelOfAnotherProcess)
{
	auto monitor = startMonitor({"GPIO3_B5", "--count", "2"});
	// Another pin: not among those watched.
	const std::uint32_t other = claim({2, 5}, "other");
	const std::uint32_t audio = claim(audioPin, "audio", 0x1);
	// A claim made and cancelled before the monitor reads would be a
	// missed change.
	EXPECT_TRUE(monitor->waitForLines(1, std::chrono::seconds(10)));
	device_.cancel(audio);
	device_.cancel(other);
	const auto run = monitor->finish(std::chrono::seconds(10));

	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(run.err, "");
	const std::string fields =
		format(" handle=0x%X pin=GPIO3_B5 owner=audio kind=0 process=%s "
		       "tgid=%d pid=%d",
		       audio, processName().c_str(), ::getpid(), ::gettid());
	const auto lines = split(run.out);
	ASSERT_EQ(lines.size(), 2u) << run.out;
	EXPECT_EQ(withoutTime(lines[0]), " claimed  " + fields);
	EXPECT_EQ(withoutTime(lines[1]), " cancelled" + fields);
}

TEST_F(Watch, MonitorPrintsAKernelCallersClaimAsJson)
{
	auto monitor = startMonitor({"--json", "-n", "2"});
	const auto request = KernelApi::request(3, 13, "amp", 0x2, 5);
	ASSERT_EQ(request.result, 0);
	EXPECT_TRUE(monitor->waitForLines(1, std::chrono::seconds(10)));
	EXPECT_EQ(KernelApi::call(format("cancel 0x%X", request.handle)), 0);
	const auto run = monitor->finish(std::chrono::seconds(10));

	EXPECT_EQ(run.status, 0) << run.err;
	const std::string claim = format(
		", \"handle\": %u, \"pin\": \"GPIO3_13\", \"bank_pin\": "
		"\"GPIO3_B5\", \"group\": 3, \"num\": 13, \"line\": 109, "
		"\"owner\": \"amp\", \"kind\": 5, \"process\": \"%s\", "
		"\"tgid\": %d, \"pid\": %d, \"mask\": 2, \"ended\": false}",
		request.handle, processName().c_str(), ::getpid(), ::gettid());
	const auto lines = split(run.out);
	ASSERT_EQ(lines.size(), 2u) << run.out;
	for (const auto &line : lines)
		EXPECT_THAT(line, StartsWith("{\"time\": \"")) << line;
	EXPECT_EQ(withoutTime(lines[0].substr(10)),
		  "\", \"event\": \"claimed\"" + claim);
	EXPECT_EQ(withoutTime(lines[1].substr(10)),
		  "\", \"event\": \"cancelled\"" + claim);
}

} // namespace
} // namespace board
