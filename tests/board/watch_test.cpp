// SPDX-License-Identifier: MIT
// Watching the claims through the module's events file: qkgpio::ClaimWatcher
// gives the standing claims, where they end and then every change in order,
// and qkgpio monitor prints every change that other processes and kernel
// callers make, the shortest ones and the records the module dropped
// included.
#include <chrono>
#include <csignal>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include <unistd.h>

#include "support/board_test.hpp"
#include "support/kernel_api.hpp"
#include "support/program_run.hpp"
#include "support/text.hpp"

namespace board {
namespace {

using namespace std::chrono_literals;
using qkgpio::ClaimEvent;
using Kind = ClaimEvent::Kind;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

const std::string tool = "/bin/qkgpio";

// The watcher's records until there are count, or timeout passed.
std::vector<ClaimEvent> collect(qkgpio::ClaimWatcher &watcher,
				std::size_t count,
				std::chrono::milliseconds timeout = 10s)
{
	std::vector<ClaimEvent> events;
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	while (events.size() < count &&
	       std::chrono::steady_clock::now() < deadline)
		for (auto &event : watcher.wait(100ms))
			events.push_back(std::move(event));
	return events;
}

// Kind and handle of each record, for one comparison.
std::vector<std::pair<Kind, std::uint32_t>>
kinds(const std::vector<ClaimEvent> &events)
{
	std::vector<std::pair<Kind, std::uint32_t>> result;
	for (const auto &event : events)
		result.emplace_back(event.kind, event.claim.handle);
	return result;
}

// The line without the UTC time that it starts with, checked as one.
std::string withoutTime(const std::string &line)
{
	const std::string digits2 = "[0-9][0-9]";
	EXPECT_THAT(line.substr(0, 27),
		    MatchesRegex(digits2 + digits2 + "-" + digits2 + "-" +
				 digits2 + "T" + digits2 + ":" + digits2 + ":" +
				 digits2 + "\\.[0-9]{6}Z"))
		<< line;
	return line.size() > 27 ? line.substr(27) : "";
}

// The seq of a monitor line, as text or as JSON; 0 when it has none.
std::uint64_t seqOf(const std::string &line)
{
	std::smatch match;
	if (!std::regex_search(line, match,
			       std::regex("( seq=|\"seq\": )([0-9]+)[ ,]")))
		return 0;
	return std::stoull(match[2]);
}

class Watch : public BoardTest {};

TEST_F(Watch, TheWatcherGivesTheStandingClaimsThenEveryChangeInOrder)
{
	const std::uint32_t audio = claim(audioPin, "audio", 0x1);
	const auto amp = KernelApi::request(2, 5, "amp", 0x2, 5);
	ASSERT_EQ(amp.result, 0);

	qkgpio::ClaimWatcher watcher;
	const auto standing = collect(watcher, 3);
	ASSERT_EQ(kinds(standing),
		  (std::vector<std::pair<Kind, std::uint32_t>>{
			  {Kind::present, audio},
			  {Kind::present, amp.handle},
			  {Kind::synced, 0}}));
	EXPECT_EQ(standing[0].claim,
		  (qkgpio::ClaimInfo{audio, audioPin, "audio", 0, processName(),
				     ::getpid(), ::gettid(), 0x1, false}));
	EXPECT_FALSE(standing[0].held);
	EXPECT_EQ(standing[1].claim.kind, 5);
	EXPECT_EQ(standing[1].claim.owner, "amp");
	EXPECT_LT(standing[0].seq, standing[1].seq);
	// The last change before the open was the kernel caller's claim.
	EXPECT_EQ(standing[2].seq, standing[1].seq);
	EXPECT_EQ(watcher.syncedSeq(), standing[2].seq);

	const auto before = std::chrono::system_clock::now();
	// A request that joins a standing claim is no change.
	EXPECT_EQ(device_.claim(audioPin, "AUDIO").handle(), audio);
	const auto request = ProgramRun::run({tool, "request", "GPIO2_A7", "led"});
	ASSERT_EQ(request.status, 0) << request.err;
	const std::string led = request.out.substr(0, request.out.size() - 1);
	ASSERT_EQ(ProgramRun::run({tool, "cancel", led}).status, 0);
	EXPECT_EQ(KernelApi::call(format("cancel 0x%X", amp.handle)), 0);
	device_.clear();
	const auto changes = collect(watcher, 4);
	const auto after = std::chrono::system_clock::now();

	const std::uint32_t ledHandle = std::stoul(led, nullptr, 16);
	ASSERT_EQ(kinds(changes),
		  (std::vector<std::pair<Kind, std::uint32_t>>{
			  {Kind::claimed, ledHandle},
			  {Kind::cancelled, ledHandle},
			  {Kind::cancelled, amp.handle},
			  {Kind::cleared, audio}}));
	for (std::size_t i = 0; i < changes.size(); ++i) {
		EXPECT_EQ(changes[i].seq, standing[2].seq + 1 + i);
		EXPECT_FALSE(changes[i].held);
		EXPECT_TRUE(changes[i].time >= before && changes[i].time <= after);
		EXPECT_EQ(changes[i].freesLine(), i > 0);
	}
	EXPECT_EQ(changes[0].claim.process, "qkgpio");
	EXPECT_EQ(changes[0].claim.pin, (qkgpio::Pin{2, 7}));
	EXPECT_NE(changes[0].claim.tgid, ::getpid());
	EXPECT_EQ(changes[3].claim.mask, 0x1u);
	EXPECT_TRUE(watcher.wait(200ms).empty()) << "no change, no record";
}

TEST_F(Watch, APinMayBeRequestedAsSoonAsTheRecordThatFreesItIsRead)
{
	qkgpio::ClaimWatcher watcher;
	ASSERT_EQ(collect(watcher, 1).size(), 1u);
	for (int round = 0; round < 20; ++round) {
		// Another process claims the pin, drives it and cancels.
		RunningProgram holder(
			{tool, "set", "GPIO3_B5", "high", "--owner=holder"});
		bool freed = false;
		for (int waits = 0; !freed && waits < 100; ++waits)
			for (const auto &event : watcher.wait(100ms))
				freed = freed || (event.freesLine() &&
						  event.claim.owner == "holder");
		ASSERT_TRUE(freed) << "round " << round;
		EXPECT_NO_THROW({
			const qkgpio::Claim mine = device_.claim(
				audioPin, "watcher", 0,
				qkgpio::OnDestruction::cancel);
		}) << "round " << round;
		EXPECT_EQ(holder.finish(10s).status, 0);
	}
	EXPECT_THAT(kernelLines(), ::testing::IsEmpty()) << "no refusal";
}

// qkgpio monitor ARGS, once it has opened the events file: from then on
// its queue keeps every change.
std::unique_ptr<RunningProgram> startMonitor(std::vector<std::string> args)
{
	args.insert(args.begin(), {tool, "monitor"});
	auto monitor = std::make_unique<RunningProgram>(args);
	for (int i = 0; i < 500 && !monitor->holdsOpen("/qk_gpio/events"); ++i)
		std::this_thread::sleep_for(10ms);
	EXPECT_TRUE(monitor->holdsOpen("/qk_gpio/events"));
	return monitor;
}

TEST_F(Watch, MonitorPrintsEveryChangeOfItsPinsTheShortestIncluded)
{
	auto monitor = startMonitor({"GPIO3_B5", "--count", "4"});
	// Another pin: not among those watched.
	const std::uint32_t other = claim({2, 5}, "other");
	std::vector<std::uint32_t> handles;
	// Claims made and cancelled at once.
	for (int i = 0; i < 2; ++i) {
		handles.push_back(claim(audioPin, "audio", 0x1));
		device_.cancel(handles.back());
	}
	device_.cancel(other);
	const auto run = monitor->finish(10s);

	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(run.err, "");
	const auto lines = split(run.out);
	ASSERT_EQ(lines.size(), 4u) << run.out;
	const std::uint64_t first = seqOf(lines[0]);
	for (std::size_t i = 0; i < lines.size(); ++i)
		EXPECT_EQ(withoutTime(lines[i]),
			  format(" %-9s seq=%llu handle=0x%X pin=GPIO3_13 "
				 "owner=audio kind=0 process=%s tgid=%d pid=%d",
				 i % 2 ? "cancelled" : "claimed",
				 static_cast<unsigned long long>(first + i),
				 handles[i / 2], processName().c_str(),
				 ::getpid(), ::gettid()));
}

TEST_F(Watch, MonitorPrintsAKernelCallersClaimAsJson)
{
	auto monitor = startMonitor({"--json", "-n", "2"});
	const auto request = KernelApi::request(3, 13, "amp", 0x2, 5);
	ASSERT_EQ(request.result, 0);
	EXPECT_EQ(KernelApi::call(format("cancel 0x%X", request.handle)), 0);
	const auto run = monitor->finish(10s);

	EXPECT_EQ(run.status, 0) << run.err;
	const std::string claim = format(
		", \"handle\": %u, \"pin\": \"GPIO3_13\", \"bank_pin\": "
		"\"GPIO3_B5\", \"group\": 3, \"num\": 13, \"line\": 109, "
		"\"owner\": \"amp\", \"kind\": 5, \"process\": \"%s\", "
		"\"tgid\": %d, \"pid\": %d, \"mask\": 2, \"ended\": false, "
		"\"held\": false}",
		request.handle, processName().c_str(), ::getpid(), ::gettid());
	const auto lines = split(run.out);
	ASSERT_EQ(lines.size(), 2u) << run.out;
	for (const auto &line : lines)
		EXPECT_THAT(line, StartsWith("{\"time\": \"")) << line;
	const auto seq = seqOf(lines[0]);
	EXPECT_EQ(withoutTime(lines[0].substr(10)),
		  format("\", \"seq\": %llu, \"event\": \"claimed\"",
			 static_cast<unsigned long long>(seq)) +
			  claim);
	EXPECT_EQ(withoutTime(lines[1].substr(10)),
		  format("\", \"seq\": %llu, \"event\": \"cancelled\"",
			 static_cast<unsigned long long>(seq + 1)) +
			  claim);
}

TEST_F(Watch, MonitorPrintsTheOldestRecordsItReadTooLateAsLost)
{
	// It watches another pin: of the changes below, only what it lost
	// shows, then the claim of its pin.
	auto monitor = startMonitor({"GPIO2_A5", "--count", "2"});
	monitor->stop();
	// More changes than the module keeps for a reader behind: the
	// oldest of them are gone when it reads again.
	constexpr std::uint64_t kept = 512;
	constexpr std::uint64_t changes = 700;
	for (std::uint64_t i = 0; i < changes / 2; ++i)
		device_.cancel(claim(audioPin, "audio"));
	const std::uint32_t marker = claim({2, 5}, "marker");
	monitor->signal(SIGCONT);
	const auto run = monitor->finish(10s);

	EXPECT_EQ(run.status, 0) << run.err;
	const auto lines = split(run.out);
	ASSERT_EQ(lines.size(), 2u) << run.out;
	std::smatch lost;
	const std::string text = withoutTime(lines[0]);
	ASSERT_TRUE(std::regex_match(
		text, lost,
		std::regex(" lost      seq=([0-9]+) count=([0-9]+) \\(records "
			   "([0-9]+) to ([0-9]+) dropped: read too late\\)")))
		<< lines[0];
	const std::uint64_t from = std::stoull(lost[1]);
	EXPECT_EQ(std::stoull(lost[2]), changes + 1 - kept);
	EXPECT_EQ(std::stoull(lost[3]), from);
	EXPECT_EQ(std::stoull(lost[4]), from + changes - kept);
	EXPECT_THAT(withoutTime(lines[1]),
		    StartsWith(format(" claimed   seq=%llu handle=0x%X ",
				      static_cast<unsigned long long>(from +
								      changes),
				      marker)));
}

} // namespace
} // namespace board
