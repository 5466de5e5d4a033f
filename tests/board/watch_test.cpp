// Watching the claims as they change: the listing wakes a process in
// poll() on every change, and qkgpio monitor prints the changes that other
// processes and kernel callers make.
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

const std::string listingPath = "/sys/class/misc/qk_gpio/claims";
const std::string tool = "/bin/qkgpio";

// The listing as read from offset 0 of an open file, which also arms the
// file's poll() again.
std::string readListing(int fd)
{
	std::string text;
	char buffer[4096];
	ssize_t size;
	while ((size = ::pread(fd, buffer, sizeof(buffer),
			       static_cast<off_t>(text.size()))) > 0)
		text.append(buffer, static_cast<std::size_t>(size));
	EXPECT_EQ(size, 0) << "errno " << errno;
	return text;
}

// poll() on the listing: its revents, 0 when it timed out.
short waitForChange(int fd, int timeoutMs)
{
	pollfd listing{fd, POLLPRI, 0};
	const int ready = ::poll(&listing, 1, timeoutMs);
	EXPECT_GE(ready, 0) << "errno " << errno;
	return ready > 0 ? listing.revents : 0;
}

// Reads the listing after each wake-up until it matches, as a watcher
// does: a wake-up may come up to a few milliseconds after its change, so
// one may still be due for an earlier change. Whether any wake-up came.
bool wokenUntilListed(int fd, const ::testing::Matcher<std::string> &wanted,
		      int timeoutMs)
{
	bool woken = false;
	for (int waited = 0; waited < timeoutMs; waited += 100) {
		if (waitForChange(fd, 100) == (POLLPRI | POLLERR))
			woken = true;
		if (woken && wanted.Matches(readListing(fd)))
			return true;
	}
	return false;
}

// Takes the wake-ups still due for earlier changes.
void settle(int fd)
{
	while (waitForChange(fd, 50))
		readListing(fd);
}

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

TEST_F(Watch, PollOnTheListingWakesForAnotherProcesssRequestAndCancel)
{
	const auto listing =
		qkgpio::base::UniqueFd::open(listingPath, O_RDONLY);
	EXPECT_EQ(readListing(listing.get()), "");
	settle(listing.get());
	EXPECT_EQ(waitForChange(listing.get(), 100), 0) << "no change yet";

	int go[2];
	ASSERT_EQ(::pipe(go), 0);
	const pid_t child = ::fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		// Claims once the parent waits, cancels when told to.
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
		int status = 1;
		try {
			const qkgpio::Device device;
			qkgpio::Claim claim = device.claim(audioPin, "watched");
			char byte;
			if (::read(go[0], &byte, 1) == 1) {
				claim.cancel();
				status = 0;
			}
		} catch (...) {
		}
		::_exit(status);
	}

	EXPECT_TRUE(wokenUntilListed(listing.get(),
				     MatchesRegex("handle=0x[0-9A-F]+ pin=GPIO3_13 .* "
						  "owner=watched .*ended=0\n"),
				     5000));
	settle(listing.get());
	EXPECT_EQ(waitForChange(listing.get(), 100), 0) << "read, not changed";
	ASSERT_EQ(::write(go[1], "c", 1), 1);
	EXPECT_TRUE(wokenUntilListed(listing.get(), ::testing::Eq(""), 5000));

	int status = 0;
	ASSERT_EQ(::waitpid(child, &status, 0), child);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	::close(go[0]);
	::close(go[1]);
}

// qkgpio monitor ARGS, once it watches: it has read the listing.
std::unique_ptr<RunningProgram> startMonitor(std::vector<std::string> args)
{
	args.insert(args.begin(), {tool, "monitor"});
	auto monitor = std::make_unique<RunningProgram>(args);
	for (int i = 0; i < 500 && !monitor->holdsOpen("/generation"); ++i)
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
