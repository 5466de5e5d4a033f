// SPDX-License-Identifier: GPL-2.0
/*
 * Tasks on host threads: the simulated processor gives them the exclusion
 * of the single-processor target, and fails any test whose code sleeps or
 * allocates in atomic context, frees a line twice or drives a line it no
 * longer holds.
 */
#include "sim_test.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <set>
#include <thread>
#include <vector>

namespace qktest {
namespace {

using ::testing::AnyOf;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::IsEmpty;
using ::testing::SizeIs;

using qksim::GpioCall;

constexpr int taskCount = 8;

class Concurrency : public SimTest {
protected:
	/* Runs @body on taskCount threads started together, as tasks 1000+i. */
	template <typename Body> void runTasks(Body body)
	{
		std::latch start(taskCount);
		std::vector<std::thread> tasks;

		for (int i = 0; i < taskCount; i++)
			tasks.emplace_back([&, i] {
				k.tasks.setCurrent("task" + std::to_string(i),
						   1000 + i, 1000);
				start.arrive_and_wait();
				body(i);
			});
		for (auto &task : tasks)
			task.join();
	}
};

TEST_F(Concurrency, TasksClaimDriveAndCancelTheirOwnPins)
{
	std::atomic<int> failures{ 0 };

	runTasks([&](int task) {
		for (int round = 0; round < 5; round++) {
			for (u32 pin = task; pin < 160; pin += taskCount) {
				GpioRequestInfo info =
					requestInfo(pin / 32, pin % 32, "mine");

				failures += QkGpioApi_request(&info, 0) != 0;
				failures += QkGpioApi_setDirection(info.handle, 1, 0) != 0;
				failures += QkGpioApi_write(info.handle, 1) != 0;
				failures += QkGpioApi_read(info.handle) != 1;
				failures += QkGpioApi_cancelRequest(info.handle) != 0;
			}
		}
	});

	EXPECT_EQ(failures, 0);
	EXPECT_EQ(k.heap.liveCount(), 0u);
	EXPECT_THAT(k.gpio.requestedLines(), IsEmpty());
	EXPECT_THAT(k.log.lines(), IsEmpty());
}

/* Both may miss in the search; the line goes to one, so one record stands. */
TEST_F(Concurrency, SimultaneousRequestsOfOnePinMakeOneClaim)
{
	for (int round = 0; round < 20; round++) {
		std::vector<int> results(taskCount);
		std::vector<u32> handles(taskCount);

		runTasks([&](int task) {
			GpioRequestInfo info = requestInfo(3, 13, "audio");

			results[task] = QkGpioApi_request(&info, 0);
			handles[task] = info.handle;
		});

		std::set<u32> granted;
		for (int i = 0; i < taskCount; i++)
			if (results[i] == 0)
				granted.insert(handles[i]);
		EXPECT_THAT(results, Each(Eq(0))) << "round " << round;
		ASSERT_THAT(granted, SizeIs(1)) << "round " << round;
		EXPECT_THAT(registryDump(), SizeIs(1));
		ASSERT_EQ(QkGpioApi_cancelRequest(*granted.begin()), 0);
		EXPECT_EQ(k.heap.liveCount(), 0u);
	}
	EXPECT_THAT(k.gpio.requestedLines(), IsEmpty());
}

TEST_F(Concurrency, SimultaneousCancelsReleaseOnce)
{
	for (int round = 0; round < 20; round++) {
		const u32 handle = claim(2, 2, "audio");
		const auto freesBefore = k.gpio.calls(GpioCall::free).size();
		const auto cancelsBefore = k.demux.cancels().size();
		std::vector<int> results(taskCount);

		runTasks([&](int task) {
			results[task] = QkGpioApi_cancelRequest(handle);
		});

		EXPECT_THAT(results, Each(AnyOf(Eq(0), Eq(-1))));
		EXPECT_NE(std::count(results.begin(), results.end(), 0), 0);
		qktest_runRetires();
		EXPECT_EQ(k.gpio.calls(GpioCall::free).size(), freesBefore + 1);
		EXPECT_EQ(k.demux.cancels().size(), cancelsBefore + 1);
		EXPECT_EQ(k.heap.liveCount(), 0u);
	}
}

/* Operations racing with a cancel never touch the line once it is given back. */
TEST_F(Concurrency, OperationsRacingWithCancelStayOnTheClaimedLine)
{
	for (int round = 0; round < 10; round++) {
		const u32 handle = claim(4, 1, "amp");
		makeOutput(handle, 0);

		runTasks([&](int task) {
			if (task == 0) {
				std::this_thread::yield();
				EXPECT_EQ(QkGpioApi_cancelRequest(handle), 0);
				return;
			}
			for (int i = 0; i < 20; i++) {
				EXPECT_THAT(QkGpioApi_write(handle, i & 1), AnyOf(Eq(0), Eq(-1)));
				EXPECT_THAT(QkGpioApi_read(handle), AnyOf(Eq(0), Eq(1), Eq(2)));
				EXPECT_THAT(QkGpioApi_writeAudioAmplifier(handle, 2),
					    AnyOf(Eq(0), Eq(-1)));
			}
		});

		qktest_runRetires();
		EXPECT_FALSE(k.gpio.line(129).holder);
		EXPECT_EQ(k.heap.liveCount(), 0u);
		k.log.clear();
	}
}

/*
 * Writes that hold nothing, racing with a cancel and a request of the same
 * pin by another owner at once: none reaches the line once it is given
 * back, nor the other owner's claim, which keeps the line low.
 */
TEST_F(Concurrency, WritesWithoutAHoldNeverDriveAFreedLine)
{
	for (int round = 0; round < 20; round++) {
		const u32 handle = claim(4, 1, "amp");
		makeOutput(handle, 0);
		std::atomic<bool> started{ false };
		u32 other = 0;

		std::thread writer([&] {
			k.tasks.setCurrent("writer", 2000, 2000);
			while (QkGpioApi_write(handle, 1) == 0)
				started = true;
		});
		while (!started)
			std::this_thread::yield();
		ASSERT_EQ(QkGpioApi_cancelRequest(handle), 0);
		other = claim(4, 1, "radio");
		ASSERT_EQ(QkGpioApi_setDirection(other, 1, 0), 0);
		writer.join();

		EXPECT_EQ(k.gpio.line(129).level(), 0) << "round " << round;
		EXPECT_EQ(QkGpioApi_cancelRequest(other), 0);
		k.log.clear();
	}
}

/*
 * Init waits for a request under way, so that the claim it makes is
 * forgotten whole: never listed with a handle that names nothing. Its
 * line stays requested until teardown.
 */
TEST_F(Concurrency, InitWaitsForARequestUnderWay)
{
	/* Long enough for an init that would not wait to have finished. */
	constexpr auto aWhile = std::chrono::milliseconds(50);
	std::atomic<bool> initDone{ false };
	std::thread init;

	k.demux.onNextRequest([&] {
		init = std::thread([&] {
			EXPECT_EQ(QkGpioApi_init(), 0);
			initDone = true;
		});
		std::this_thread::sleep_for(aWhile);
		EXPECT_FALSE(initDone) << "init waits for the request";
	});
	const u32 amp = claim(3, 13, "amp");
	init.join();

	EXPECT_EQ(GpioClaim_get(amp), nullptr);
	EXPECT_THAT(registryDump(), IsEmpty());
	EXPECT_THAT(k.gpio.requestedLines(), ElementsAre(lineOf(3, 13)));
	EXPECT_EQ(QkGpioApi_destroy(), 0);
	EXPECT_THAT(k.gpio.requestedLines(), IsEmpty());
}

} // namespace
} // namespace qktest
