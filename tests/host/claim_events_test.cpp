// SPDX-License-Identifier: GPL-2.0
/*
 * The watches of the claims: the records each one gets, their numbers,
 * their lines, a full queue, the reads that take them and wait for them,
 * and what an open costs.
 */
#include "sim_test.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace qktest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::SizeIs;

using qksim::Service;

constexpr std::size_t bufferSize = 64 * 1024;
/* Room for one line of a claim of the default task, and not for two. */
constexpr std::size_t oneLine = 200;
/* Long enough for a thread that would not wait to have finished. */
constexpr auto aWhile = std::chrono::milliseconds(50);
/* What a result holds until the call returns. */
constexpr ssize_t notReturned = 1 << 30;

/* Kills the task that a host thread stands for: its waits end. */
void kill(task_struct *task)
{
	__atomic_store_n(&task->fatal_signal, 1, __ATOMIC_SEQ_CST);
}

/* An open watch, closed at the end of the test. */
class Watch {
public:
	Watch() { EXPECT_EQ(GpioClaimEvents_open(&watch_, &init_pid_ns), 0); }
	~Watch()
	{
		if (watch_)
			GpioClaimEvents_close(watch_);
	}
	Watch(const Watch &) = delete;
	Watch &operator=(const Watch &) = delete;

	GpioClaimWatch *get() const { return watch_; }

private:
	GpioClaimWatch *watch_ = nullptr;
};

class ClaimEvents : public SimTest {
protected:
	void SetUp() override
	{
		SimTest::SetUp();
		buffer_ = k.user.map(bufferSize);
	}

	/* One read of @size bytes: the lines it copied, or the error. */
	std::string readOnce(const Watch &watch, std::size_t size = bufferSize)
	{
		const ssize_t got = GpioClaimEvents_read(
			watch.get(), reinterpret_cast<char *>(buffer_), size,
			true);
		if (got < 0)
			return "error " + std::to_string(got);
		std::string text(got, '\0');
		k.user.peek(buffer_, text.data(), got);
		return text;
	}

	/* Every line queued, read until the queue is empty. */
	std::vector<std::string> lines(const Watch &watch)
	{
		std::vector<std::string> out;

		for (std::string text; (text = readOnce(watch))[0] != 'e';) {
			for (std::size_t end; (end = text.find('\n')) !=
					      std::string::npos;) {
				out.push_back(text.substr(0, end));
				text.erase(0, end + 1);
			}
			EXPECT_EQ(text, "") << "a read ends with a whole line";
		}
		return out;
	}

	/* The number of the synced record that a new watch starts with. */
	u64 syncedSeq(const Watch &watch)
	{
		const auto queued = lines(watch);
		EXPECT_FALSE(queued.empty());
		if (queued.empty())
			return 0;
		const std::string &synced = queued.back();
		EXPECT_NE(synced.find(" event=synced"), std::string::npos);
		return std::strtoull(synced.c_str() + 4, nullptr, 10);
	}

	/* The line of a claim record, as the default task made the claim. */
	static std::string claimLine(u64 seq, const char *event, u32 handle,
				     const char *pin, const char *owner,
				     int held = 0, int kind = 0)
	{
		const std::string bank = pin == std::string("GPIO3_13") ?
						 "GPIO3_B5" :
						 pin == std::string("GPIO0_1") ?
						 "GPIO0_A1" : "GPIO0_A2";
		return strprintf("seq=%llu event=%s handle=0x%X pin=%s "
				 "bank_pin=%s owner=%s kind=%d process=qk-test "
				 "tgid=4240 pid=4242 mask=0x0 held=%d "
				 "time=1700000000.000000000",
				 static_cast<unsigned long long>(seq), event,
				 handle, pin, bank.c_str(), owner, kind, held);
	}

	std::uintptr_t buffer_ = 0;
};

/*
 * A new watch gets the claims standing, oldest first, each with the
 * number of its own claim, then a synced record with the number of the
 * last change they include.
 */
TEST_F(ClaimEvents, StartWithTheClaimsStandingThenSynced)
{
	u64 before;
	{
		Watch probe;
		before = syncedSeq(probe);
	}
	const u32 amp = claim(3, 13, "amp");
	const u32 led = claim(0, 1, "led", 1);
	const u32 gone = claim(0, 2, "gone");
	ASSERT_EQ(QkGpioApi_cancelRequest(gone), 0);
	GpioRequestNode *held = GpioClaim_get(amp);
	ASSERT_EQ(QkGpioApi_cancelRequest(amp), 0);

	const std::vector<std::string> standing = {
		claimLine(before + 1, "present", amp, "GPIO3_13", "amp", 1),
		claimLine(before + 2, "present", led, "GPIO0_1", "led", 0, 1),
		strprintf("seq=%llu event=synced",
			  static_cast<unsigned long long>(before + 5)),
	};
	Watch watch;
	EXPECT_THAT(lines(watch), ElementsAreArray(standing));

	/*
	 * The cancelled claim's release is still to come, also while it
	 * waits for its retire; then it is gone.
	 */
	GpioClaim_put(held);
	Watch later;
	EXPECT_THAT(lines(later), ElementsAreArray(standing));
	qktest_runRetires();
	EXPECT_THAT(lines(watch), ElementsAre(claimLine(before + 6, "released",
							amp, "GPIO3_13",
							"amp")));
}

/*
 * Every change, from the device's and a kernel caller's claims alike, in
 * order and numbered without gaps; a request that joins a claim and a
 * refusal make none.
 */
TEST_F(ClaimEvents, GetEveryChangeInOrder)
{
	Watch watch;
	const u64 base = syncedSeq(watch);

	const u32 amp = claim(3, 13, "amp");
	EXPECT_EQ(claim(3, 13, "AMP"), amp);
	GpioRequestInfo refused = requestInfo(3, 13, "other");
	EXPECT_EQ(QkGpioApi_request(&refused, 0), -1);
	EXPECT_EQ(QkGpioApi_cancelRequest(0x7777), -1);
	GpioRequestNode *held = GpioClaim_get(amp);
	ASSERT_EQ(QkGpioApi_cancelRequest(amp), 0);
	GpioClaim_put(held);
	qktest_runRetires();
	const u32 led = claim(0, 1, "led");
	ASSERT_EQ(QkGpioApi_cancelRequest(led), 0);
	const u32 a = claim(0, 2, "a");
	const u32 kernel = claim(3, 13, "kernel", 1);
	GpioClaim_clear();
	GpioClaim_clear();

	EXPECT_THAT(lines(watch),
		    ElementsAre(claimLine(base + 1, "claimed", amp, "GPIO3_13",
					  "amp"),
				claimLine(base + 2, "cancelled", amp, "GPIO3_13",
					  "amp", 1),
				claimLine(base + 3, "released", amp, "GPIO3_13",
					  "amp"),
				claimLine(base + 4, "claimed", led, "GPIO0_1",
					  "led"),
				claimLine(base + 5, "cancelled", led, "GPIO0_1",
					  "led"),
				claimLine(base + 6, "claimed", a, "GPIO0_2", "a"),
				claimLine(base + 7, "claimed", kernel,
					  "GPIO3_13", "kernel", 0, 1),
				claimLine(base + 8, "cleared", a, "GPIO0_2",
					  "a")));
}

/* A change that frees a line is queued after the line and pin-mux claim. */
TEST_F(ClaimEvents, AFreedLineIsQueuedOnceItIsBack)
{
	Watch watch;
	lines(watch);
	const u32 amp = claim(3, 13, "amp");
	const std::size_t from = k.journal.entries().size();

	ASSERT_EQ(QkGpioApi_cancelRequest(amp), 0);

	std::vector<Service> order;
	const auto entries = k.journal.entries();
	for (std::size_t i = from; i < entries.size(); i++) {
		const Service service = entries[i].service;
		if (service == Service::gpio_free ||
		    service == Service::demux_cancel ||
		    service == Service::wake_up)
			order.push_back(service);
	}
	EXPECT_THAT(order, ElementsAre(Service::gpio_free,
				       Service::demux_cancel,
				       Service::wake_up));
}

/* The changes of QkGpioApi_init(): the claims it forgets. */
TEST_F(ClaimEvents, TellWhatInitForgets)
{
	Watch watch;
	const u64 base = syncedSeq(watch);
	const u32 amp = claim(3, 13, "amp");
	const u32 led = claim(0, 1, "led");

	ASSERT_EQ(QkGpioApi_init(), 0);

	EXPECT_THAT(lines(watch),
		    ElementsAre(claimLine(base + 1, "claimed", amp, "GPIO3_13",
					  "amp"),
				claimLine(base + 2, "claimed", led, "GPIO0_1",
					  "led"),
				claimLine(base + 3, "forgotten", amp,
					  "GPIO3_13", "amp"),
				claimLine(base + 4, "forgotten", led, "GPIO0_1",
					  "led")));
}

/*
 * Each claim that a watch saw gets one ending record. A claim that cancel
 * ended while held is not forgotten: it stays present across init, and
 * its release comes when its hold goes. Teardown gives back what init
 * forgot without a record: the forgotten one was its end.
 */
TEST_F(ClaimEvents, GiveEachClaimOneEndAcrossInitAndTeardown)
{
	Watch before;
	const u64 base = syncedSeq(before);
	const u32 amp = claim(3, 13, "amp");
	const u32 led = claim(0, 1, "led");
	GpioRequestNode *held = GpioClaim_get(led);
	ASSERT_NE(held, nullptr);
	ASSERT_EQ(QkGpioApi_cancelRequest(led), 0);
	ASSERT_EQ(QkGpioApi_init(), 0);
	Watch after;

	EXPECT_THAT(lines(after),
		    ElementsAre(claimLine(base + 2, "present", led, "GPIO0_1",
					  "led", 1),
				strprintf("seq=%llu event=synced",
					  static_cast<unsigned long long>(
						  base + 4))));
	GpioClaim_put(held);
	qktest_runRetires();
	ASSERT_EQ(QkGpioApi_destroy(), 0);

	const std::string released =
		claimLine(base + 5, "released", led, "GPIO0_1", "led");
	EXPECT_THAT(lines(after), ElementsAre(released));
	EXPECT_THAT(lines(before),
		    ElementsAre(claimLine(base + 1, "claimed", amp, "GPIO3_13",
					  "amp"),
				claimLine(base + 2, "claimed", led, "GPIO0_1",
					  "led"),
				claimLine(base + 3, "cancelled", led, "GPIO0_1",
					  "led", 1),
				claimLine(base + 4, "forgotten", amp,
					  "GPIO3_13", "amp"),
				released));
	EXPECT_THAT(k.gpio.requestedLines(), IsEmpty());
}

/*
 * A forgotten claim that a holder keeps past teardown is no claim any
 * more: a watch opened while it waits for its retire does not see it, and
 * the retire that gives its line back records nothing.
 */
TEST_F(ClaimEvents, AForgottenClaimHeldPastTeardownStaysForgotten)
{
	const u32 amp = claim(3, 13, "amp");
	GpioRequestNode *held = GpioClaim_get(amp);
	ASSERT_NE(held, nullptr);
	ASSERT_EQ(QkGpioApi_init(), 0);
	ASSERT_EQ(QkGpioApi_destroy(), 0);
	Watch before;
	const u64 synced = syncedSeq(before);

	GpioClaim_put(held);
	Watch waiting;
	qktest_runRetires();

	EXPECT_THAT(lines(waiting),
		    ElementsAre(strprintf("seq=%llu event=synced",
					  static_cast<unsigned long long>(
						  synced))));
	EXPECT_THAT(lines(before), IsEmpty());
	EXPECT_THAT(k.gpio.requestedLines(), IsEmpty());
}

/*
 * A reader so far behind that the changes it has not read are no longer
 * kept gets one lost record that says which are gone, then the oldest
 * kept; one that keeps up loses nothing meanwhile.
 */
TEST_F(ClaimEvents, AReaderFarBehindLearnsWhatItLost)
{
	Watch slow;
	const u64 base = syncedSeq(slow);
	Watch keepingUp;
	lines(keepingUp);
	const u32 amp = claim(3, 13, "amp");
	std::vector<std::string> read = lines(keepingUp);
	const u32 pairs = GPIO_CLAIM_EVENTS_KEPT / 2 + 9;
	for (u32 i = 0; i < pairs; i++) {
		GpioRequestInfo again = requestInfo(0, 1, "led");
		ASSERT_EQ(QkGpioApi_request(&again, 0), 0);
		ASSERT_EQ(QkGpioApi_cancelRequest(again.handle), 0);
		for (auto &line : lines(keepingUp))
			read.push_back(std::move(line));
	}
	/* 1 claim and 265 pairs: the last 512 kept, the first 19 lost. */
	const u64 changes = 1 + 2 * pairs;
	const u64 lost = changes - GPIO_CLAIM_EVENTS_KEPT;

	const auto behind = lines(slow);
	ASSERT_THAT(behind, SizeIs(GPIO_CLAIM_EVENTS_KEPT + 1));
	EXPECT_EQ(behind[0], strprintf("seq=%llu event=lost count=%llu",
				       static_cast<unsigned long long>(base + 1),
				       static_cast<unsigned long long>(lost)));
	EXPECT_THAT(behind[1], ::testing::StartsWith(strprintf(
				       "seq=%llu event=",
				       static_cast<unsigned long long>(
					       base + 1 + lost))));
	EXPECT_EQ(behind.back(), read.back());
	ASSERT_THAT(read, SizeIs(changes));
	EXPECT_EQ(read[0], claimLine(base + 1, "claimed", amp, "GPIO3_13",
				     "amp"));

	/* Caught up: the next change comes as any other. */
	ASSERT_EQ(QkGpioApi_cancelRequest(amp), 0);
	EXPECT_THAT(lines(slow), ElementsAre(claimLine(base + changes + 1,
						       "cancelled", amp,
						       "GPIO3_13", "amp")));
}

/* A reader's own records, the claims standing at open, are never lost. */
TEST_F(ClaimEvents, TheClaimsStandingAtOpenAreNeverLost)
{
	u64 base;
	{
		Watch probe;
		base = syncedSeq(probe);
	}
	const u32 amp = claim(3, 13, "amp");
	Watch watch;
	for (u32 i = 0; i < GPIO_CLAIM_EVENTS_KEPT; i++)
		ASSERT_EQ(QkGpioApi_cancelRequest(claim(0, 1, "led")), 0);

	const auto queued = lines(watch);
	ASSERT_THAT(queued, SizeIs(3 + GPIO_CLAIM_EVENTS_KEPT));
	EXPECT_EQ(queued[0],
		  claimLine(base + 1, "present", amp, "GPIO3_13", "amp"));
	EXPECT_EQ(queued[1], strprintf("seq=%llu event=synced",
				       static_cast<unsigned long long>(base + 1)));
	EXPECT_EQ(queued[2], strprintf("seq=%llu event=lost count=%d",
				       static_cast<unsigned long long>(base + 2),
				       GPIO_CLAIM_EVENTS_KEPT));
}

TEST_F(ClaimEvents, ReadOnlyWholeLines)
{
	Watch watch;
	const u64 base = syncedSeq(watch);
	EXPECT_EQ(readOnce(watch), "error " + std::to_string(-EAGAIN));

	const u32 amp = claim(3, 13, "amp");
	const u32 led = claim(0, 1, "led");
	const std::string ampLine =
		claimLine(base + 1, "claimed", amp, "GPIO3_13", "amp") + "\n";
	const std::string ledLine =
		claimLine(base + 2, "claimed", led, "GPIO0_1", "led") + "\n";

	EXPECT_EQ(readOnce(watch, ampLine.size() - 1),
		  "error " + std::to_string(-EINVAL));
	EXPECT_EQ(readOnce(watch, ampLine.size() + ledLine.size() - 1),
		  ampLine);
	EXPECT_EQ(readOnce(watch), ledLine);
	EXPECT_EQ(readOnce(watch), "error " + std::to_string(-EAGAIN));
}

/* A line that cannot be copied out stays queued for the next read. */
TEST_F(ClaimEvents, AFaultyBufferLosesNothing)
{
	Watch watch;
	const u64 base = syncedSeq(watch);
	const u32 amp = claim(3, 13, "amp");
	const std::uintptr_t readOnly =
		k.user.map(4096, qksim::UserAccess::readOnly);

	EXPECT_EQ(GpioClaimEvents_read(watch.get(),
				      reinterpret_cast<char *>(readOnly), 4096,
				      true),
		  -EFAULT);

	EXPECT_THAT(lines(watch), ElementsAre(claimLine(base + 1, "claimed",
							amp, "GPIO3_13",
							"amp")));
}

/*
 * Waiters are woken for each change, and only then, once the registry
 * lock is dropped: the simulated kernel fails a wake-up with interrupts
 * masked or a raw spinlock held.
 */
TEST_F(ClaimEvents, WakeTheirWaitersForEachRecord)
{
	Watch watch;
	lines(watch);
	const unsigned int before = GpioClaimEvents_waitQueue()->wakeups;
	EXPECT_FALSE(GpioClaimEvents_ready(watch.get()));

	GpioRequestInfo refused = requestInfo(7, 0, "amp");
	EXPECT_EQ(QkGpioApi_request(&refused, 0), -1);
	GpioRequestNode_dumpAll();
	EXPECT_EQ(GpioClaimEvents_waitQueue()->wakeups, before);

	claim(3, 13, "amp");
	EXPECT_EQ(GpioClaimEvents_waitQueue()->wakeups, before + 1);
	EXPECT_TRUE(GpioClaimEvents_ready(watch.get()));
}

/* Every watch gets every change, however far the others have read. */
TEST_F(ClaimEvents, WatchesDoNotShareTheirQueues)
{
	Watch first;
	const u64 base = syncedSeq(first);
	const u32 amp = claim(3, 13, "amp");
	Watch second;
	const std::string claimed =
		claimLine(base + 1, "claimed", amp, "GPIO3_13", "amp");
	ASSERT_THAT(lines(first), ElementsAre(claimed));

	ASSERT_EQ(QkGpioApi_cancelRequest(amp), 0);

	const std::string cancelled =
		claimLine(base + 2, "cancelled", amp, "GPIO3_13", "amp");
	EXPECT_THAT(lines(first), ElementsAre(cancelled));
	EXPECT_THAT(lines(second),
		    ElementsAre(claimLine(base + 1, "present", amp, "GPIO3_13",
					  "amp"),
				strprintf("seq=%llu event=synced",
					  static_cast<unsigned long long>(
						  base + 1)),
				cancelled));
}

/* A blocking read waits for the next change, and returns it whole. */
TEST_F(ClaimEvents, ABlockingReadWaitsForTheNextChange)
{
	Watch watch;
	const u64 base = syncedSeq(watch);
	std::atomic<ssize_t> got = notReturned;
	std::thread reader([&] {
		got = GpioClaimEvents_read(watch.get(),
					  reinterpret_cast<char *>(buffer_),
					  bufferSize, false);
	});
	std::this_thread::sleep_for(aWhile);
	EXPECT_EQ(got, notReturned) << "a read with nothing to read waits";

	const u32 amp = claim(3, 13, "amp");
	reader.join();

	const std::string line =
		claimLine(base + 1, "claimed", amp, "GPIO3_13", "amp") + "\n";
	ASSERT_EQ(got, static_cast<ssize_t>(line.size()));
	std::string text(line.size(), '\0');
	k.user.peek(buffer_, text.data(), text.size());
	EXPECT_EQ(text, line);
}

/* A reader killed while it waits stops waiting, and loses nothing. */
TEST_F(ClaimEvents, AKilledReaderStopsWaiting)
{
	Watch watch;
	const u64 base = syncedSeq(watch);
	std::atomic<ssize_t> got = notReturned;
	std::atomic<task_struct *> task = nullptr;
	std::thread reader([&] {
		task = qksim_current();
		got = GpioClaimEvents_read(watch.get(),
					  reinterpret_cast<char *>(buffer_),
					  bufferSize, false);
	});
	std::this_thread::sleep_for(aWhile);
	ASSERT_EQ(got, notReturned);

	kill(task);
	reader.join();

	EXPECT_EQ(got, -ERESTARTSYS);
	const u32 amp = claim(3, 13, "amp");
	EXPECT_THAT(lines(watch), ElementsAre(claimLine(base + 1, "claimed",
							amp, "GPIO3_13",
							"amp")));
}

/* A read of no bytes returns 0 at once, whether a record waits or not. */
TEST_F(ClaimEvents, AReadOfNoBytesReturnsAtOnce)
{
	Watch watch;
	char *const buffer = reinterpret_cast<char *>(buffer_);

	EXPECT_EQ(GpioClaimEvents_read(watch.get(), buffer, 0, false), 0);
	EXPECT_THAT(lines(watch), SizeIs(1)) << "the synced record stays";
	EXPECT_EQ(GpioClaimEvents_read(watch.get(), buffer, 0, false), 0);
}

/*
 * An open waits for the claims lock, which a request holds while QkDemux
 * answers, unless its caller is killed: then it fails, leaving nothing.
 */
TEST_F(ClaimEvents, AnOpenWaitingForTheClaimsLockEndsWhenKilled)
{
	std::atomic<int> result = notReturned;
	k.demux.onNextRequest([&] {
		std::atomic<task_struct *> task = nullptr;
		std::thread opener([&] {
			GpioClaimWatch *watch = nullptr;
			task = qksim_current();
			result = GpioClaimEvents_open(&watch, &init_pid_ns);
			EXPECT_EQ(watch, nullptr);
		});
		std::this_thread::sleep_for(aWhile);
		EXPECT_EQ(result, notReturned) << "the open waits";
		while (!task)
			std::this_thread::yield();
		kill(task);
		opener.join();
	});

	const u32 amp = claim(3, 13, "amp");

	EXPECT_EQ(result, -EINTR);
	ASSERT_EQ(QkGpioApi_cancelRequest(amp), 0);
	EXPECT_EQ(k.heap.liveCount(), 0u);
}

/*
 * An open takes memory for the claims standing only: the watch, and a
 * record for each claim and the synced record.
 */
TEST_F(ClaimEvents, AnOpenTakesMemoryForTheClaimsStanding)
{
	const auto openBytes = [&] {
		const std::size_t from = k.heap.allocations().size();
		const Watch watch;
		const auto allocations = k.heap.allocations();
		std::size_t bytes = 0;
		for (std::size_t i = from; i < allocations.size(); i++)
			bytes += allocations[i].size;
		return bytes;
	};
	const std::size_t none = openBytes();
	claim(3, 13, "amp");
	const std::size_t one = openBytes();
	for (u32 line = 0; line < QK_GPIO_LINE_COUNT; line++)
		if (line != lineOf(3, 13))
			claim(line / 32, line % 32, "all");
	const std::size_t all = openBytes();

	EXPECT_EQ(none, sizeof(GpioClaimWatch) + sizeof(GpioClaimEvent));
	EXPECT_EQ(one - none, sizeof(GpioClaimEvent));
	EXPECT_EQ(all - none, QK_GPIO_LINE_COUNT * sizeof(GpioClaimEvent));
}

/* Journals each record that GpioClaim_present() hands over. */
void notePresent(GpioClaimSubscriber *, const GpioClaimEvent *event)
{
	qksim::sim().note(Service::trace,
			  event->kind == GPIO_CLAIM_SYNCED ? "test: synced" :
							     "test: present");
}

/*
 * The claims standing, which a watch's open and the listing copy, come a
 * few at a time, each batch in a section of the registry lock of its own,
 * however many claims stand: interrupts are masked no longer than for
 * one batch of the dump.
 */
TEST_F(ClaimEvents, TheClaimsStandingAreCopiedABatchAtATime)
{
	for (u32 line = 0; line < QK_GPIO_LINE_COUNT; line++)
		claim(line / 32, line % 32, "all");
	const std::size_t from = k.journal.entries().size();
	GpioClaimSubscriber counter{};
	counter.notify = notePresent;

	ASSERT_EQ(GpioClaim_present(&counter), 0);

	const auto entries = k.journal.entries();
	std::size_t present = 0;
	std::size_t inSection = 0;
	std::size_t mostInASection = 0;
	std::string last;
	for (std::size_t i = from; i < entries.size(); i++) {
		if (entries[i].service == Service::spin_lock &&
		    entries[i].detail == "GpioRequestMgr_lock")
			inSection = 0;
		if (entries[i].detail.starts_with("test: "))
			last = entries[i].detail;
		if (entries[i].detail == "test: present") {
			present++;
			mostInASection = std::max(mostInASection, ++inSection);
		}
	}
	EXPECT_EQ(present, QK_GPIO_LINE_COUNT);
	EXPECT_EQ(mostInASection, std::size_t{ GPIO_REQUEST_DUMP_BATCH });
	EXPECT_EQ(last, "test: synced");
}

/* Without memory a watch is not opened, and nothing is left of it. */
TEST_F(ClaimEvents, OpenFailsCleanlyWithoutMemory)
{
	for (unsigned int nth = 1; nth <= 2; nth++) {
		GpioClaimWatch *watch = nullptr;
		k.heap.failNth(nth);
		EXPECT_EQ(GpioClaimEvents_open(&watch, &init_pid_ns), -ENOMEM)
			<< "allocation " << nth;
		EXPECT_EQ(watch, nullptr);
		EXPECT_EQ(k.heap.liveCount(), 0u);
	}
	const Watch works;
	EXPECT_NE(works.get(), nullptr);
}

} // namespace
} // namespace qktest
