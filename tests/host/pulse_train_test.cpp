// SPDX-License-Identifier: GPL-2.0
/* The amplifier pulse train, read from the simulated line's timeline. */
#include "sim_test.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cerrno>
#include <functional>
#include <set>

namespace qktest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::SizeIs;

using qksim::DelayKind;
using qksim::GpioCall;
using qksim::Service;

constexpr std::uint64_t us = 1000;

class PulseTrain : public SimTest {
protected:
	void SetUp() override
	{
		SimTest::SetUp();
		handle = claim(3, 13, "amp");
		makeOutput(handle, 0);
		markTrainStart();
	}

	void markTrainStart()
	{
		eventsBefore = k.gpio.events(109).size();
		journalBefore = k.journal.entries().size();
		delaysBefore = k.clock.delays().size();
	}

	std::vector<qksim::LineEvent> trainEvents() const
	{
		auto events = k.gpio.events(109);
		return { events.begin() + eventsBefore, events.end() };
	}

	std::vector<qksim::JournalEntry> trainJournal() const
	{
		auto entries = k.journal.entries();
		return { entries.begin() + journalBefore, entries.end() };
	}

	/*
	 * A train of 3, and a train of 2 that starts during its sleep and
	 * waits for it; @meanwhile runs once the second waits, and the log
	 * is cleared after it. The second train's result.
	 */
	int trainBehindATrain(const std::function<void()> &meanwhile)
	{
		std::thread second;
		std::atomic<int> secondResult = 1;
		k.clock.onNextSleep([&] {
			second = std::thread([&] {
				secondResult =
					QkGpioApi_writeAudioAmplifier(handle, 2);
			});
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
			meanwhile();
			k.log.clear();
		});

		EXPECT_EQ(QkGpioApi_writeAudioAmplifier(handle, 3), 0);
		second.join();
		return secondResult;
	}

	std::vector<qksim::Delay> trainDelays() const
	{
		auto delays = k.clock.delays();
		return { delays.begin() + delaysBefore, delays.end() };
	}

	u32 handle = 0;
	std::size_t eventsBefore = 0;
	std::size_t journalBefore = 0;
	std::size_t delaysBefore = 0;
};

int risingEdges(int levelBefore, const std::vector<qksim::LineEvent> &events)
{
	int edges = 0;

	for (const auto &event : events) {
		edges += !levelBefore && event.level;
		levelBefore = event.level;
	}
	return edges;
}

/* The levels the line must show: low, then (pulses - 1) pulses, then high. */
std::vector<int> expectedLevels(unsigned int pulses)
{
	std::vector<int> levels{ 0 };

	for (unsigned int i = 1; i < pulses; i++) {
		levels.push_back(1);
		levels.push_back(0);
	}
	if (pulses)
		levels.push_back(1);
	return levels;
}

class PulseTrainCount : public PulseTrain,
			public ::testing::WithParamInterface<u32> {};

TEST_P(PulseTrainCount, SendsTheCountedEdges)
{
	const u32 count = GetParam();
	const unsigned int pulses = std::min<u32>(count, 4);
	GpioRequestNode *node = record(handle);
	markTrainStart();

	ASSERT_EQ(QkGpioApi_writeAudioAmplifier(handle, count), 0);

	const auto events = trainEvents();
	std::vector<int> levels;
	for (const auto &event : events)
		levels.push_back(event.level);
	EXPECT_THAT(levels, ElementsAreArray(expectedLevels(pulses)));
	EXPECT_EQ(risingEdges(0, events), static_cast<int>(pulses));
	EXPECT_EQ(k.gpio.line(109).level(), pulses ? 1 : 0);
	EXPECT_THAT(log(), IsEmpty());
	EXPECT_EQ(busyCount(node), 0);

	const auto delays = trainDelays();
	if (!pulses) {
		EXPECT_THAT(delays, IsEmpty());
		return;
	}

	/* The low period is a sleep of 2000 to 2500 us, interrupts enabled. */
	ASSERT_THAT(delays, SizeIs(pulses == 1 ? 1 : 2 * pulses));
	EXPECT_EQ(delays[0].kind, DelayKind::usleepRange);
	EXPECT_EQ(delays[0].min, 2000u);
	EXPECT_EQ(delays[0].max, 2500u);
	EXPECT_FALSE(delays[0].context.irqsMasked);
	EXPECT_FALSE(delays[0].context.lockHeld);
	EXPECT_GT(delays[0].context.seq, events[0].context.seq);
	for (std::size_t i = 1; i < delays.size(); i++) {
		EXPECT_EQ(delays[i].kind, DelayKind::udelay) << i;
		EXPECT_EQ(delays[i].min, 1u) << i;
		EXPECT_TRUE(delays[i].context.irqsMasked) << i;
	}

	/* First edge after the sleep (and the lead-in), then 1 us apart. */
	const std::uint64_t start = events[0].context.timeNs;
	EXPECT_EQ(events[1].context.timeNs - start,
		  pulses == 1 ? 2000 * us : 2001 * us);
	for (std::size_t i = 2; i < events.size(); i++)
		EXPECT_EQ(events[i].context.timeNs - events[i - 1].context.timeNs,
			  1 * us) << i;

	/* Masked only from after the sleep to after the last rising edge. */
	EXPECT_FALSE(events[0].context.irqsMasked);
	for (std::size_t i = 1; i < events.size(); i++)
		EXPECT_EQ(events[i].context.irqsMasked, pulses > 1) << i;

	const auto journal = trainJournal();
	const auto isOwnMask = [](const qksim::JournalEntry &entry) {
		return entry.service == Service::irq_mask &&
		       entry.detail == "local_irq_save";
	};
	const auto maskAt = std::find_if(journal.begin(), journal.end(),
					 isOwnMask);
	if (pulses == 1) {
		EXPECT_EQ(maskAt, journal.end());
		return;
	}
	ASSERT_NE(maskAt, journal.end());
	EXPECT_EQ(std::count_if(journal.begin(), journal.end(), isOwnMask), 1);
	const auto unmaskAt = std::find_if(maskAt, journal.end(), [](auto &entry) {
		return entry.service == Service::irq_unmask;
	});
	ASSERT_NE(unmaskAt, journal.end());
	EXPECT_EQ(unmaskAt->detail, "local_irq_restore");
	EXPECT_GT(maskAt->context.seq, delays[0].context.seq);
	EXPECT_LT(maskAt->context.seq, events[1].context.seq);
	EXPECT_GT(unmaskAt->context.seq, events.back().context.seq);

	/* Inside: busy-waits and level sets only; nothing sleeps, allocates or logs. */
	const std::set<Service> allowed = { Service::udelay,
					    Service::gpio_to_desc,
					    Service::gpiod_set_raw_value };
	for (auto entry = maskAt + 1; entry != unmaskAt; ++entry)
		EXPECT_TRUE(allowed.count(entry->service))
			<< qksim::serviceName(entry->service)
			<< " called with interrupts masked in the train";
	EXPECT_EQ((unmaskAt - 1)->context.seq, events.back().context.seq);
}

INSTANTIATE_TEST_SUITE_P(Counts, PulseTrainCount,
			 ::testing::Values(0u, 1u, 2u, 3u, 4u, 5u, 100u,
					   0xFFFFFFFFu),
			 hexTestName);

TEST_F(PulseTrain, AHighLineIsDrivenLowFirst)
{
	makeOutput(handle, 1);
	markTrainStart();

	ASSERT_EQ(QkGpioApi_writeAudioAmplifier(handle, 2), 0);

	const auto events = trainEvents();
	ASSERT_FALSE(events.empty());
	EXPECT_EQ(events[0].level, 0);
	EXPECT_EQ(risingEdges(1, events), 2);
	EXPECT_EQ(k.gpio.line(109).level(), 1);
}

TEST_F(PulseTrain, AnInputLineIsRefusedWithoutSleeping)
{
	ASSERT_EQ(QkGpioApi_setDirection(handle, 0, 0), 0);
	markTrainStart();

	EXPECT_EQ(QkGpioApi_writeAudioAmplifier(handle, 3), -1);

	EXPECT_THAT(log(), ElementsAre("at QkGpioApi_write(), Dir is IN: "
				       "GPIO3_13 <WARNING>!\n"));
	EXPECT_THAT(trainEvents(), IsEmpty());
	EXPECT_THAT(trainDelays(), IsEmpty());
}

/* The query's own line is the only one: the direction is not known. */
TEST_F(PulseTrain, AFailedDirectionQueryIsRefusedLikeAnInput)
{
	k.gpio.fail(GpioCall::getDirection, -EIO);

	EXPECT_EQ(QkGpioApi_writeAudioAmplifier(handle, 3), -1);

	EXPECT_THAT(log(), ElementsAre("at QkGpioApi_getDirection() "
				       "gpiod_get_direction() Failed: "
				       "GPIO3_13, res: -5!\n"));
	EXPECT_THAT(trainEvents(), IsEmpty());
	EXPECT_THAT(trainDelays(), IsEmpty());
}

/*
 * A claim cancelled during the train's sleep: the train still finishes on
 * the line, which is given back only when the train drops its hold.
 */
TEST_F(PulseTrain, CancelDuringTheSleepLetsTheTrainFinish)
{
	int cancelled = -2;
	k.clock.onNextSleep([&] { cancelled = QkGpioApi_cancelRequest(handle); });

	ASSERT_EQ(QkGpioApi_writeAudioAmplifier(handle, 3), 0);

	EXPECT_EQ(cancelled, 0);
	EXPECT_THAT(log(),
		    ElementsAre("at GpioRequestMgr_delete() Failed, ReqNode is Busy.\n",
				dumpLine("GpioRequestMgr_delete()",
					 { 3, 13, "amp", 0, handle })));
	const auto events = trainEvents();
	EXPECT_EQ(risingEdges(0, events), 3);
	/* The train does not sleep to give the line back: the work item does. */
	EXPECT_THAT(k.gpio.calls(GpioCall::free), IsEmpty());
	qktest_runRetires();
	const auto freed = k.gpio.calls(GpioCall::free);
	ASSERT_THAT(freed, SizeIs(1));
	EXPECT_GT(freed[0].context.seq, events.back().context.seq);
	const auto released = k.demux.cancels();
	ASSERT_THAT(released, SizeIs(1));
	EXPECT_GT(released[0].context.seq, events.back().context.seq);
	EXPECT_EQ(k.heap.liveCount(), 0u);
	EXPECT_EQ(QkGpioApi_read(handle), 2);
}

/*
 * Two callers of one claim: the second train waits until the first has
 * ended, so the line shows each train whole.
 */
TEST_F(PulseTrain, SecondTrainOnTheLineWaitsForTheFirst)
{
	std::thread second;
	std::atomic<bool> secondDone{ false };
	k.clock.onNextSleep([&] {
		second = std::thread([&] {
			EXPECT_EQ(QkGpioApi_writeAudioAmplifier(handle, 2), 0);
			secondDone = true;
		});
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		EXPECT_FALSE(secondDone);
	});

	ASSERT_EQ(QkGpioApi_writeAudioAmplifier(handle, 3), 0);
	second.join();

	std::vector<int> levels;
	for (const auto &event : trainEvents())
		levels.push_back(event.level);
	std::vector<int> expected = expectedLevels(3);
	const std::vector<int> secondTrain = expectedLevels(2);
	expected.insert(expected.end(), secondTrain.begin(), secondTrain.end());
	EXPECT_THAT(levels, ElementsAreArray(expected));
}

/*
 * A train waiting behind another on the line ends its wait on a fatal
 * signal: it drives nothing, fails with one line of its own, and the
 * line's train lock is not left taken.
 */
TEST_F(PulseTrain, AKilledWaiterDrivesNothingAndLeavesTheLineFree)
{
	std::thread second;
	std::atomic<task_struct *> secondTask = nullptr;
	std::atomic<int> secondResult = 1;
	k.clock.onNextSleep([&] {
		second = std::thread([&] {
			secondTask = qksim_current();
			secondResult = QkGpioApi_writeAudioAmplifier(handle, 2);
		});
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		ASSERT_EQ(secondResult, 1);
		__atomic_store_n(&secondTask.load()->fatal_signal, 1,
				 __ATOMIC_SEQ_CST);
		second.join();
	});

	ASSERT_EQ(QkGpioApi_writeAudioAmplifier(handle, 3), 0);

	EXPECT_EQ(secondResult, -1);
	std::vector<int> levels;
	for (const auto &event : trainEvents())
		levels.push_back(event.level);
	EXPECT_THAT(levels, ElementsAreArray(expectedLevels(3)));
	EXPECT_THAT(log(), ElementsAre("at QkGpioApi_write(), Killed while the "
				       "line was busy: GPIO3_13 <WARNING>!\n"));
	markTrainStart();
	EXPECT_EQ(QkGpioApi_writeAudioAmplifier(handle, 1), 0);
	EXPECT_EQ(risingEdges(0, trainEvents()), 1);
}

/*
 * A train that gets the line after its claim was cancelled drives nothing
 * and fails as a train of an unknown handle does.
 */
TEST_F(PulseTrain, AWaiterWhoseClaimWasCancelledDrivesNothing)
{
	const int secondResult = trainBehindATrain(
		[&] { EXPECT_EQ(QkGpioApi_cancelRequest(handle), 0); });

	EXPECT_EQ(secondResult, -1);
	std::vector<int> levels;
	for (const auto &event : trainEvents())
		levels.push_back(event.level);
	EXPECT_THAT(levels, ElementsAreArray(expectedLevels(3)));
	EXPECT_THAT(log(), ElementsAre(strprintf("at QkGpioApi_write() Gpio is not "
						 "Occupied <Error>, handle: 0x%X!\n",
						 handle)));
	qktest_runRetires();
	EXPECT_THAT(k.gpio.requestedLines(), IsEmpty());
	EXPECT_EQ(k.heap.liveCount(), 0u);
}

/*
 * A train that gets the line after the line was made an input is refused
 * as a train on an input is: it pulses nothing.
 */
TEST_F(PulseTrain, AWaiterWhoseLineWasMadeAnInputDrivesNothing)
{
	const int secondResult = trainBehindATrain(
		[&] { EXPECT_EQ(QkGpioApi_setDirection(handle, 0, 0), 0); });

	EXPECT_EQ(secondResult, -1);
	EXPECT_THAT(log(), ElementsAre("at QkGpioApi_write(), Dir is IN: "
				       "GPIO3_13 <WARNING>!\n"));
	/* Only the first train slept and drove the line. */
	const auto delays = trainDelays();
	EXPECT_EQ(std::count_if(delays.begin(), delays.end(),
				[](const qksim::Delay &delay) {
					return delay.kind ==
					       DelayKind::usleepRange;
				}),
		  1);
	const auto sets = trainJournal();
	EXPECT_EQ(std::count_if(sets.begin(), sets.end(),
				[](const qksim::JournalEntry &entry) {
					return entry.service ==
					       Service::gpiod_set_raw_value;
				}),
		  2 * 3);
}

struct SleepingTrain {
	const char *name;
	u32 count;
	bool output;
};

class PulseTrainOnSleepingLine
	: public SimTest,
	  public ::testing::WithParamInterface<SleepingTrain> {};

/*
 * A line whose controller may sleep cannot carry pulses of 1 us with
 * interrupts masked: the train is refused with its own line, before the
 * direction is asked, and the line is neither driven nor slept on.
 */
TEST_P(PulseTrainOnSleepingLine, IsRefusedAndDrivesNothing)
{
	const SleepingTrain given = GetParam();
	k.gpio.setCanSleep(true);
	const u32 handle = claim(3, 13, "amp");
	if (given.output)
		makeOutput(handle, 1);
	const auto callsBefore = k.gpio.calls().size();
	const auto delaysBefore = k.clock.delays().size();

	EXPECT_EQ(QkGpioApi_writeAudioAmplifier(handle, given.count), -1);

	EXPECT_THAT(log(), ElementsAre("at QkGpioApi_write(), Line can sleep: "
				       "GPIO3_13 <WARNING>!\n"));
	EXPECT_EQ(k.gpio.calls().size(), callsBefore);
	EXPECT_EQ(k.clock.delays().size(), delaysBefore);
	EXPECT_EQ(k.gpio.line(109).output, given.output);
	EXPECT_EQ(k.gpio.line(109).level(), given.output ? 1 : 0);
	EXPECT_EQ(busyCount(record(handle)), 0);
}

INSTANTIATE_TEST_SUITE_P(
	Trains, PulseTrainOnSleepingLine,
	::testing::Values(SleepingTrain{ "Count0", 0, true },
			  SleepingTrain{ "Count1", 1, true },
			  SleepingTrain{ "Count4", 4, true },
			  SleepingTrain{ "Count3OnAnInput", 3, false }),
	namedTestName<SleepingTrain>);

} // namespace
} // namespace qktest
