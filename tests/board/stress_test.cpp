// SPDX-License-Identifier: MIT
// Processes, threads and a kernel thread using the module at once, with
// QkDemux refusing a share of claims and failslab failing a share of record
// allocations. The runner fails the run on any kernel report and on a leak.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include "support/board_test.hpp"
#include "support/boot_parameter.hpp"
#include "support/cdev_line.hpp"
#include "support/command_results.hpp"
#include "support/fail_slab.hpp"
#include "support/qkdemux.hpp"
#include "support/quiet_module_lines.hpp"
#include "support/stress_threads.hpp"
#include "support/text.hpp"

namespace board {
namespace {

using ::testing::IsEmpty;

// Eight processes of two threads give 16 workers, all competing with the kernel thread for the
// same pins.
constexpr int processCount = 8;
constexpr int threadsPerProcess = 2;
constexpr unsigned int refusedPercent = 10;
constexpr unsigned int failedPercent = 10;

// The same pins and owner names as the kernel thread's (qkgpio_stress.c).
const qkgpio::Pin pins[] = {
	{0, 0}, {0, 7}, {0, 31}, {1, 1}, {1, 8}, {1, 30}, {2, 2}, {2, 16},
	{2, 29}, {3, 3}, {3, 13}, {3, 24}, {4, 4}, {4, 17}, {4, 28}, {4, 31},
};
// Seven spellings of three names. Owners are matched without regard to case, so many requests meet
// a live record and get its handle back instead of making a new one.
const char *const owners[] = {"audio", "AUDIO", "Audio", "dsp",
			      "DSP",   "modem", "MoDeM"};

// Parent and child derive the same path from the process index. A forked child's memory is its
// own, so its report travels through this file.
std::string reportPath(int process)
{
	return "/tmp/qkgpio-stress-" + std::to_string(process);
}

// What one process saw: its claims, and how often each command gave each
// result.
struct Report {
	// One entry per granted request, so a handle got several times appears several times, each
	// with the mask of that request.
	std::vector<StressThreads::Claim> claims;
	std::map<std::string, std::map<long, unsigned long>> results;
	std::vector<std::string> unexpected;

	// Counts of the same command and result add up; claims and texts are appended, duplicates
	// included.
	void merge(const Report &other)
	{
		claims.insert(claims.end(), other.claims.begin(),
			      other.claims.end());
		for (const auto &[command, counts] : other.results)
			for (const auto &[result, count] : counts)
				results[command][result] += count;
		unexpected.insert(unexpected.end(), other.unexpected.begin(),
				  other.unexpected.end());
	}

	// Plain text with one record to a line, whose first word tells read() how to parse the rest.
	// Commands must hold no spaces, as read() splits on them.
	void write(const std::string &path) const
	{
		std::ofstream out(path);
		for (const auto &claim : claims)
			out << "claim " << claim.handle << " " << claim.mask
			    << "\n";
		for (const auto &[command, counts] : results)
			for (const auto &[result, count] : counts)
				out << "result " << command << " " << result
				    << " " << count << "\n";
		for (const auto &text : unexpected)
			out << "unexpected " << text << "\n";
	}

	static Report read(const std::string &path)
	{
		Report report;
		std::ifstream in(path);
		for (std::string line; std::getline(in, line);) {
			std::istringstream words(line);
			std::string kind;
			words >> kind;
			if (kind == "claim") {
				StressThreads::Claim claim{};
				words >> claim.handle >> claim.mask;
				report.claims.push_back(claim);
			} else if (kind == "result") {
				std::string command;
				long result = 0;
				unsigned long count = 0;
				words >> command >> result >> count;
				report.results[command][result] += count;
			} else {
				// Kept whole, with its leading "unexpected", since the text itself contains
				// spaces.
				report.unexpected.push_back(line);
			}
		}
		return report;
	}
};

// One thread of a stress process: random commands until the deadline.
class Worker {
public:
	// The tag fills the upper bits of each request's mask and the seed fixes the order of random
	// choices. Both must differ between workers.
	Worker(const qkgpio::Device &device, std::uint32_t maskTag,
	       unsigned int seed)
		: device_(device), maskTag_(maskTag), random_(seed)
	{
	}

	void run(std::chrono::steady_clock::time_point deadline)
	{
		while (std::chrono::steady_clock::now() < deadline)
			step();
	}

	const Report &report() const { return report_; }

private:
	// A number from 0 to below - 1; below must not be 0.
	std::uint32_t pick(std::uint32_t below)
	{
		return static_cast<std::uint32_t>(random_() % below);
	}

	// Mostly its newest handles, which are likely live; else older
	// ones and any near them: others' and stale ones.
	std::uint32_t handle()
	{
		// Choices 0 to 5 take one of the three newest handles, 6 and 7 any handle this worker got.
		// The rest, and every choice while it has none, guess a number.
		const std::uint32_t choice = pick(10);
		if (!handles_.empty() && choice < 6)
			return handles_[handles_.size() - 1 -
					pick(std::min<std::size_t>(
						handles_.size(), 3))];
		if (!handles_.empty() && choice < 8)
			return handles_[pick(handles_.size())];
		// From 1 to highestHandle_ + 8, so a worker without handles tries 1 to 8. Guesses reach
		// claims of other workers and numbers not yet given out.
		return 1 + pick(highestHandle_ + 8);
	}

	// Issues one ioctl and books its result. With QK_GPIO_REQUEST, record must point to a
	// GpioRequestInfo, because the granted handle is read back from it.
	void call(const char *command, unsigned long code, void *record)
	{
		const long result = device_.ioctl(code, record);
		report_.results[command][result]++;
		// At most ten texts are kept, so a constant failure cannot flood the report; the counts
		// above still cover every call.
		if (!deviceMayReturn(code, result) &&
		    report_.unexpected.size() < 10)
			report_.unexpected.push_back(std::string(command) +
						     " gave " +
						     std::to_string(result));
		if (code == QK_GPIO_REQUEST && result == 0) {
			const auto &info =
				*static_cast<GpioRequestInfo *>(record);
			report_.claims.push_back(
				{info.handle, info.DemuxCtrlMask});
			// Appended in order of arrival, which handle() relies on to find the newest at the
			// back.
			handles_.push_back(info.handle);
			highestHandle_ = std::max(highestHandle_, info.handle);
		}
	}

	void value(const char *command, unsigned long code, std::uint32_t v)
	{
		GpioValueInfo info{handle(), v};
		call(command, code, &info);
	}

	// Out of 100 choices, 30 request, 12 cancel, 10 set and 8 get a direction, 12 read, 22 write
	// and 4 run the train. Choice 98 prints; choice 99 prints three times in four and otherwise
	// clears. Clearing is kept this rare because it empties the registry for all workers at once.
	void step()
	{
		const std::uint32_t choice = pick(100);
		if (choice < 30) {
			const qkgpio::Pin pin = pins[pick(std::size(pins))];
			GpioRequestInfo info{};
			info.group = pin.group;
			info.num = pin.num;
			std::snprintf(info.aOwnerName, sizeof(info.aOwnerName),
				      "%s", owners[pick(std::size(owners))]);
			// Unique per request: its pin-mux release is countable.
			info.DemuxCtrlMask = maskTag_ | (sequence_++ & 0xFFFFF);
			call("request", QK_GPIO_REQUEST, &info);
		} else if (choice < 42) {
			std::uint32_t h = handle();
			call("cancel", QK_GPIO_CANCEL_REQUEST, &h);
		} else if (choice < 52) {
			// Bits 0 and 8 are drawn separately, giving 0x0, 0x1, 0x100 or 0x101.
			value("direction-set", QK_GPIO_DIRECTION_SET,
			      pick(2) | pick(2) << 8);
		} else if (choice < 60) {
			value("direction-get", QK_GPIO_DIRECTION_GET, 0);
		} else if (choice < 72) {
			value("read", QK_GPIO_READ, 0);
		} else if (choice < 94) {
			value("write", QK_GPIO_WRITE, pick(2));
		} else if (choice < 98) {
			value("train", QK_GPIO_WRITE_AUDIO_AMPLIFIER, pick(6));
		} else if (choice < 99 || pick(4)) {
			std::uint32_t unused = 0;
			call("print", QK_GPIO_PRINT, &unused);
		} else {
			std::uint32_t unused = 0;
			call("clear", QK_GPIO_CLEAR, &unused);
		}
	}

	const qkgpio::Device &device_;
	const std::uint32_t maskTag_;
	std::mt19937 random_;
	std::vector<std::uint32_t> handles_;
	std::uint32_t highestHandle_ = 0;
	// Its low 20 bits go into the mask, so a worker's masks repeat after 1048576 requests.
	std::uint32_t sequence_ = 0;
	Report report_;
};

// A stress process: its threads, marked for failslab, then its report.
int stressProcess(int process, unsigned int seconds, const FailSlab &failSlab)
{
	// One open file shared by both threads, so their calls also meet on the same descriptor.
	const qkgpio::Device device;
	const auto deadline = std::chrono::steady_clock::now() +
			      std::chrono::seconds(seconds);
	// All workers are in place before the first thread starts: each thread holds a reference into
	// this vector, which a later growth would invalidate. Process 2, thread 1 gets tag 0x03100000
	// and seed 33.
	std::vector<Worker> workers;
	for (int t = 0; t < threadsPerProcess; ++t)
		workers.emplace_back(
			device,
			static_cast<std::uint32_t>(process + 1) << 24 |
				static_cast<std::uint32_t>(t) << 20,
			static_cast<unsigned int>(process * 16 + t));
	std::vector<std::thread> threads;
	for (auto &worker : workers)
		threads.emplace_back([&worker, &failSlab, deadline] {
			// The mark belongs to the calling thread, so it is set inside the new thread and not
			// by the one that starts it.
			failSlab.markThisThread(true);
			worker.run(deadline);
			failSlab.markThisThread(false);
		});
	Report report;
	for (std::size_t t = 0; t < threads.size(); ++t) {
		// The report has no lock; it may be read only after its thread has ended.
		threads[t].join();
		report.merge(workers[t].report());
	}
	report.write(reportPath(process));
	return 0;
}

class Stress : public BoardTest {
protected:
	FailSlab failSlab_;
};

TEST_F(Stress, EveryResultAllowedEveryLineBackEveryClaimReleasedOnce)
{
	// Thirty seconds unless the boot parameter says otherwise.
	const auto seconds =
		static_cast<unsigned int>(bootNumber("qkgpio.stress_seconds", 30));
	const QuietModuleLines quiet;

	// The tally is emptied before any load starts, so it covers exactly the claims and releases of
	// this run.
	QkDemux::clearTally();
	// -16 is -EBUSY.
	QkDemux::refuseShare(refusedPercent, -16);
	failSlab_.failShare(failedPercent);
	StressThreads::startMix(seconds, 1);

	std::vector<pid_t> children;
	for (int process = 0; process < processCount; ++process) {
		const pid_t child = ::fork();
		ASSERT_GE(child, 0);
		if (child == 0) {
			// Stays 255 if stressProcess throws. The child must leave through _exit: returning
			// would run the rest of the test a second time, along with the fixture's teardown and
			// the parent's copied output buffers.
			int status = 255;
			try {
				status = stressProcess(process, seconds,
						       failSlab_);
			} catch (...) {
			}
			::_exit(status);
		}
		children.push_back(child);
	}
	for (const pid_t child : children) {
		int status = 0;
		ASSERT_EQ(::waitpid(child, &status, 0), child);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
			<< "stress process " << child << " status " << status;
	}
	const auto kernel = StressThreads::waitUntilDone(60);
	// Both injections end once all the load is over. The clear then cancels the claims still
	// standing, so every record must have had its release before the tally is read.
	failSlab_.failShare(0);
	QkDemux::refuseNone();
	device_.clear();

	Report all;
	for (int process = 0; process < processCount; ++process)
		all.merge(Report::read(reportPath(process)));
	EXPECT_THAT(all.unexpected, IsEmpty());
	EXPECT_FALSE(kernel.running);
	EXPECT_EQ(kernel.unexpected, 0u) << kernel.firstUnexpected;
	EXPECT_THAT(linesNotRequestable(20), IsEmpty());

	// Each record is named by one handle and was made by the request that
	// got it first; its release carries that request's mask.
	const auto kernelClaims = StressThreads::claims();
	all.claims.insert(all.claims.end(), kernelClaims.begin(),
			  kernelClaims.end());
	// Requests that shared a record list several masks under one handle; the set drops repeats.
	std::map<std::uint32_t, std::set<std::uint32_t>> masksByHandle;
	for (const auto &claim : all.claims)
		masksByHandle[claim.handle].insert(claim.mask);
	const auto tally = QkDemux::tally();
	std::vector<std::string> wrongReleases;
	// If handle 7 was got with masks 0x01000003 and 0x02100009, only the first request's mask may
	// show a release, so the sum is 1. A sum of 0 means a claim never given back, 2 one given back
	// twice.
	for (const auto &[handle, masks] : masksByHandle) {
		unsigned long releases = 0;
		for (const auto mask : masks) {
			const auto found = tally.releasesByMask.find(mask);
			if (found != tally.releasesByMask.end())
				releases += found->second;
		}
		if (releases != 1 && wrongReleases.size() < 10)
			wrongReleases.push_back(format(
				"handle 0x%X released %lu times", handle,
				releases));
	}
	EXPECT_THAT(wrongReleases, IsEmpty());
	// A request that ran out of memory gives its pin-mux claim back too.
	unsigned long requestsOutOfMemory = 0;
	if (const auto requests = all.results.find("request");
	    requests != all.results.end()) {
		const auto outOfMemory = requests->second.find(-ENOMEM);
		if (outOfMemory != requests->second.end())
			requestsOutOfMemory = outOfMemory->second;
	}
	// With 200 records and 7 requests out of memory, 207 releases are due. Requests that reused a
	// record add none.
	EXPECT_EQ(tally.releases, masksByHandle.size() + requestsOutOfMemory)
		<< "pin-mux releases against records made and requests out of "
		   "memory";

	unsigned long calls = 0, enomem = 0;
	std::printf("stress: %u s, %d processes x %d threads and a kernel "
		    "thread\n",
		    seconds, processCount, threadsPerProcess);
	for (const auto &[command, counts] : all.results) {
		std::printf("  %-14s", command.c_str());
		for (const auto &[result, count] : counts) {
			std::printf(" %ld:%lu", result, count);
			calls += count;
			if (result == -ENOMEM)
				enomem += count;
		}
		std::printf("\n");
	}
	std::printf("stress: %lu ioctls, %lu kernel calls; %zu records; "
		    "pin-mux claims %lu, refused %lu, releases %lu; record "
		    "allocations failed %lu\n",
		    calls, kernel.calls, masksByHandle.size(), tally.claims,
		    tally.refused, tally.releases, enomem);
	// The run proves little unless both kinds of failure really happened, so a run without them
	// fails.
	EXPECT_GT(enomem, 0u) << "failslab failed no record allocation";
	EXPECT_GT(tally.refused, 0u) << "QkDemux refused no claim";
}

} // namespace
} // namespace board
