// SPDX-License-Identifier: MIT
// /proc/driver/qk_gpio/events on a real kernel: the claims standing at
// open, then every change that processes and kernel callers make, in
// order and numbered without gaps; poll(), a reader far behind, and a
// request right after a held cancel.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include "qkgpio/base/hex.hpp"
#include "qkgpio/base/unique_fd.hpp"
#include "support/board_test.hpp"
#include "support/board_traits.hpp"
#include "support/child_process.hpp"
#include "support/kernel_api.hpp"
#include "support/text.hpp"
#include "support/train_cancel.hpp"

namespace board {
namespace {

using qkgpio::base::hex;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::SizeIs;

const std::string eventsPath = "/proc/driver/qk_gpio/events";

// An open events file, read without blocking.
class EventsFile {
public:
	EventsFile()
		: fd_(qkgpio::base::UniqueFd::open(eventsPath,
						   O_RDONLY | O_NONBLOCK))
	{
	}

	int fd() const { return fd_.get(); }

	// The lines queued now, without their time; whole lines only.
	std::vector<std::string> lines()
	{
		std::vector<std::string> out;
		char buffer[8192];
		ssize_t size;
		while ((size = ::read(fd(), buffer, sizeof(buffer))) > 0) {
			EXPECT_EQ(buffer[size - 1], '\n');
			for (const auto &line : split(std::string(
				     buffer, static_cast<std::size_t>(size))))
				out.push_back(withoutTime(line));
		}
		EXPECT_EQ(errno, EAGAIN);
		return out;
	}

	// The synced record's number, after the records before it.
	std::uint64_t synced()
	{
		const auto queued = lines();
		EXPECT_THAT(queued, ::testing::Contains(
					    MatchesRegex("seq=[0-9]+ event=synced")));
		return queued.empty() ? 0 : seqOf(queued.back());
	}

	static std::uint64_t seqOf(const std::string &line)
	{
		return std::strtoull(line.c_str() + 4, nullptr, 10);
	}

private:
	// A claim record ends in " time=SECONDS.NANOSECONDS".
	static std::string withoutTime(const std::string &line)
	{
		const auto at = line.find(" time=");
		if (at == std::string::npos)
			return line;
		EXPECT_THAT(line.substr(at),
			    MatchesRegex(" time=[0-9]+\\.[0-9]{9}"))
			<< line;
		return line.substr(0, at);
	}

	qkgpio::base::UniqueFd fd_;
};

class Events : public BoardTest {
protected:
	// The record, time left out, of a claim of the audio pin made by
	// this thread.
	static std::string ours(std::uint64_t seq, const std::string &event,
				std::uint32_t handle, const std::string &owner,
				std::uint32_t mask = 0, int held = 0)
	{
		return format("seq=%llu event=%s handle=%s pin=GPIO3_13 "
			      "bank_pin=GPIO3_B5 owner=%s kind=0 process=%s "
			      "tgid=%d pid=%d mask=%s held=%d",
			      static_cast<unsigned long long>(seq),
			      event.c_str(), hex(handle).c_str(), owner.c_str(),
			      processName().c_str(), getpid(),
			      static_cast<int>(gettid()), hex(mask).c_str(),
			      held);
	}
};

TEST_F(Events, AreReadableByEveryoneAndStartWithTheClaimsStanding)
{
	struct stat st {};
	ASSERT_EQ(stat(eventsPath.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0444u);

	std::uint64_t before;
	{
		EventsFile probe;
		before = probe.synced();
	}
	const std::uint32_t audio = claim(audioPin, "audio", 0x5);
	const auto kernel = KernelApi::request(0, 7, "led", 0, 1);
	ASSERT_EQ(kernel.result, 0);

	EventsFile events;
	const auto lines = events.lines();
	ASSERT_THAT(lines, SizeIs(3));
	EXPECT_EQ(lines[0], ours(before + 1, "present", audio, "audio", 0x5));
	EXPECT_THAT(lines[1],
		    MatchesRegex(format("seq=%llu event=present handle=%s "
					"pin=GPIO0_7 bank_pin=GPIO0_A7 owner=led "
					"kind=1 .* mask=0x0 held=0",
					static_cast<unsigned long long>(before + 2),
					hex(kernel.handle).c_str())));
	EXPECT_EQ(lines[2], format("seq=%llu event=synced",
				   static_cast<unsigned long long>(before + 2)));
	EXPECT_EQ(KernelApi::call(format("cancel 0x%X", kernel.handle)), 0);
	EXPECT_THAT(kernelLines(), IsEmpty());
}

// Two processes and a kernel caller: a claim, a request that joins it, the
// cancel by the second process, a cancel that a train holds and its
// release, a kernel caller's claim and a clear that leaves it.
TEST_F(Events, ComeInOrderFromProcessesAndAKernelCaller)
{
	if (controllerSleeps())
		GTEST_SKIP() << controllerSleepsReason;
	EventsFile events;
	const std::uint64_t base = events.synced();

	std::uint32_t first = 0;
	ASSERT_EQ(runInChild([&] {
			  const qkgpio::Device device;
			  GpioRequestInfo info = requestInfo(audioPin, "amp");
			  return device.ioctl(QK_GPIO_REQUEST, &info) == 0 ?
					 0 : 1;
		  }),
		  0);
	const auto claimed = events.lines();
	ASSERT_THAT(claimed, SizeIs(1));
	first = static_cast<std::uint32_t>(
		std::strtoul(claimed[0].c_str() + claimed[0].find("handle=") + 7,
			     nullptr, 16));
	ASSERT_EQ(runInChild([&] {
			  const qkgpio::Device device;
			  GpioRequestInfo info = requestInfo(audioPin, "AMP");
			  if (device.ioctl(QK_GPIO_REQUEST, &info) ||
			      info.handle != first)
				  return 1;
			  return device.ioctl(QK_GPIO_CANCEL_REQUEST,
					      &info.handle) == 0 ?
					 0 : 2;
		  }),
		  0);
	EXPECT_THAT(events.lines(),
		    ElementsAre(::testing::HasSubstr(
			    format("seq=%llu event=cancelled handle=%s ",
				   static_cast<unsigned long long>(base + 2),
				   hex(first).c_str()))));

	// A cancel while a train holds the claim: cancelled held=1 at once,
	// released once the train lets go.
	std::uint64_t seq = base + 2;
	std::vector<std::string> held;
	for (int attempt = 0; attempt < 10 && held.empty(); ++attempt) {
		const std::uint32_t handle = claim(audioPin, "audio");
		ASSERT_EQ(setDirection(handle, 0x0101), 0);
		const TrainCancel outcome = cancelDuringTrain(device_, handle);
		ASSERT_EQ(outcome.trainResult, 0);
		ASSERT_EQ(outcome.cancelResult, 0);
		const bool met = !kernelLines().empty();
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		const auto lines = events.lines();
		if (!met) {
			EXPECT_THAT(lines,
				    ElementsAre(ours(seq + 1, "claimed", handle,
						     "audio"),
						ours(seq + 2, "cancelled", handle,
						     "audio")));
			seq += 2;
			continue;
		}
		EXPECT_THAT(lines,
			    ElementsAre(ours(seq + 1, "claimed", handle, "audio"),
					ours(seq + 2, "cancelled", handle, "audio",
					     0, 1),
					ours(seq + 3, "released", handle,
					     "audio")));
		held = lines;
		seq += 3;
	}
	ASSERT_THAT(held, SizeIs(3)) << "no cancel met the train's sleep";

	const std::uint32_t mine = claim(audioPin, "audio");
	const auto kernel = KernelApi::request(0, 7, "led", 0, 1);
	ASSERT_EQ(kernel.result, 0);
	device_.clear();
	EXPECT_EQ(KernelApi::call(format("cancel 0x%X", kernel.handle)), 0);

	const auto lines = events.lines();
	ASSERT_THAT(lines, SizeIs(4));
	EXPECT_EQ(lines[0], ours(seq + 1, "claimed", mine, "audio"));
	EXPECT_THAT(lines[1], MatchesRegex(format(
				      "seq=%llu event=claimed handle=%s "
				      "pin=GPIO0_7 .* kind=1 .*",
				      static_cast<unsigned long long>(seq + 2),
				      hex(kernel.handle).c_str())));
	EXPECT_EQ(lines[2], ours(seq + 3, "cleared", mine, "audio"));
	EXPECT_THAT(lines[3], MatchesRegex(format(
				      "seq=%llu event=cancelled handle=%s .* "
				      "held=0",
				      static_cast<unsigned long long>(seq + 4),
				      hex(kernel.handle).c_str())));
}

// poll() wakes for a change, and sleeps on while there is none.
TEST_F(Events, PollWakesForAChangeOnly)
{
	EventsFile events;
	events.lines();
	pollfd waiting{events.fd(), POLLIN, 0};
	EXPECT_EQ(::poll(&waiting, 1, 200), 0);

	std::thread claimer([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
		claim(audioPin, "audio");
	});
	EXPECT_EQ(::poll(&waiting, 1, 5000), 1);
	EXPECT_EQ(waiting.revents, POLLIN);
	claimer.join();
	EXPECT_THAT(events.lines(), SizeIs(1));
	EXPECT_EQ(::poll(&waiting, 1, 200), 0);
}

// A blocking read waits for the next change and returns it whole.
TEST_F(Events, ABlockingReadWaitsForTheNextChange)
{
	const auto fd = qkgpio::base::UniqueFd::open(eventsPath, O_RDONLY);
	char buffer[4096];
	ASSERT_GT(::read(fd.get(), buffer, sizeof(buffer)), 0);

	std::uint32_t handle = 0;
	std::thread claimer([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
		handle = claim(audioPin, "audio");
	});
	const ssize_t size = ::read(fd.get(), buffer, sizeof(buffer));
	claimer.join();
	ASSERT_GT(size, 0);
	const std::string line(buffer, static_cast<std::size_t>(size));
	EXPECT_THAT(line, MatchesRegex("seq=[0-9]+ event=claimed handle=" +
				       hex(handle) + " .*\n"));
}

// A reader that does not read, once the changes it has not read are no
// longer kept, learns exactly which it lost, and stops nobody else.
TEST_F(Events, AReaderFarBehindGetsOneLostRecord)
{
	EventsFile slow;
	const std::uint64_t base = slow.synced();
	EventsFile other;
	other.lines();

	constexpr int kept = 512;
	const int pairs = 300;
	std::vector<std::string> read;
	for (int i = 0; i < pairs; ++i) {
		device_.cancel(claim(audioPin, "audio"));
		for (auto &line : other.lines())
			read.push_back(std::move(line));
	}

	const auto lines = slow.lines();
	ASSERT_THAT(lines, SizeIs(kept + 1));
	EXPECT_EQ(lines[0],
		  format("seq=%llu event=lost count=%d",
			 static_cast<unsigned long long>(base + 1),
			 2 * pairs - kept));
	EXPECT_EQ(EventsFile::seqOf(lines[1]), base + 1 + 2 * pairs - kept);
	EXPECT_EQ(EventsFile::seqOf(lines.back()), base + 2 * pairs);
	ASSERT_THAT(read, SizeIs(2 * pairs)) << "read as it came: all of it";
	for (std::size_t i = 0; i < read.size(); ++i)
		EXPECT_EQ(EventsFile::seqOf(read[i]), base + 1 + i);
}

// A watcher that saw a held cancel's release may request the pin at once,
// whatever the retire work item is doing: many rounds, from the thread
// whose train held the claim.
TEST_F(Events, ARequestRightAfterAHeldCancelIsGranted)
{
	if (controllerSleeps())
		GTEST_SKIP() << controllerSleepsReason;
	int met = 0;
	for (int round = 0; round < 100; ++round) {
		const std::uint32_t handle = claim(audioPin, "audio");
		ASSERT_EQ(setDirection(handle, 0x0101), 0);
		const TrainCancel outcome = cancelDuringTrain(device_, handle, 1);
		ASSERT_EQ(outcome.trainResult, 0);
		ASSERT_EQ(outcome.cancelResult, 0);
		GpioRequestInfo again = requestInfo(audioPin, "radio");
		ASSERT_EQ(device_.ioctl(QK_GPIO_REQUEST, &again), 0)
			<< "round " << round;
		device_.cancel(again.handle);
		met += !kernelLines().empty();
	}
	EXPECT_GT(met, 0) << "no cancel met the train's sleep";
}

} // namespace
} // namespace board
