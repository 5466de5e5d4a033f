// SPDX-License-Identifier: GPL-2.0
/*
 * Edge watches on a claimed line: the records a reader gets, their
 * sequence numbers and losses, the debounce, the line's interrupt, the end
 * of a watch with its claim, the rules on a watched line, and bias.
 */
#include "sim_test.h"

#include <linux/pinctrl/pinconf-generic.h>
#include <linux/poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qktest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

using qksim::GpioCall;
using qksim::Service;
using qksim::UserAccess;

constexpr u32 watchedGroup = 1;
constexpr u32 watchedNum = 5;
constexpr unsigned int watchedLine = lineOf(watchedGroup, watchedNum);
constexpr unsigned int watchedIrq = qksim::Interrupts::irqBase + watchedLine;
// Lengths in this file are built from this size: a read returns whole records, so its positive
// results are multiples of it.
constexpr std::size_t recordSize = sizeof(GpioEdgeEvent);
/* HZ is 100 in the simulation: a jiffy is 10 ms. */
constexpr u64 jiffyNs = 10'000'000;
/* Long enough for a read that would not wait to have returned. */
constexpr auto aWhile = std::chrono::milliseconds(50);
/* What a result holds until the call returns. */
constexpr ssize_t notReturned = 1 << 30;

GpioWatchRequest watchRequest(u32 handle, u32 flags = QK_GPIO_WATCH_BOTH,
			      u32 debounceUs = 0, u32 queueSize = 16)
{
	// The braces zero the fields that are not set below, the reserved words among them. A refused
	// request is thus refused for the field that its test changed.
	GpioWatchRequest req{};

	req.handle = handle;
	req.flags = flags;
	req.debounce_us = debounceUs;
	req.queue_size = queueSize;
	return req;
}

/* A record as a test expects it: the fields that do not depend on time. */
struct Edge {
	u32 kind;
	// Numbers the records made for one watch, from 1, counting those that were lost before a
	// reader took them.
	u32 seqno;
	// Numbers the edges of the line, whether or not this watch asked for them. After rise, fall,
	// rise a watch for rises alone has seqno 1 and 2 with line_seqno 1 and 3.
	u32 lineSeqno;

	bool operator==(const Edge &other) const
	{
		return kind == other.kind && seqno == other.seqno &&
		       lineSeqno == other.lineSeqno;
	}
};

// googletest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of Edge. Without it a mismatch prints as raw bytes.
void PrintTo(const Edge &edge, std::ostream *os)
{
	*os << "{kind " << edge.kind << ", seqno " << edge.seqno
	    << ", line_seqno " << edge.lineSeqno << "}";
}

constexpr u32 rising = QK_GPIO_EVENT_RISING;
constexpr u32 falling = QK_GPIO_EVENT_FALLING;
constexpr u32 ended = QK_GPIO_EVENT_CLAIM_ENDED;

// Drives watches as a process would: opened through the ioctl on simulated user memory, then read,
// polled and closed through the descriptor's file. Edges come from the simulated controller and
// time from the simulated clock.
class Watches : public SimTest {
protected:
	// The descriptors go first, because SimTest::TearDown() collects the violations, and those
	// that a close causes must be among them. The files are closed directly: the fixture's close()
	// erases from open_, which would invalidate this loop.
	void TearDown() override
	{
		for (int fd : open_)
			k.files.close(fd);
		SimTest::TearDown();
	}

	/* QK_GPIO_WATCH_EDGES through the device; @back gets the record. */
	long watch(const GpioWatchRequest &req, GpioWatchRequest *back = nullptr,
		   UserAccess access = UserAccess::readWrite)
	{
		const std::uintptr_t arg = k.user.map(sizeof(req));

		k.user.store(arg, req);
		// The access is narrowed once the request is in place. With readOnly the ioctl can still
		// read the request but cannot write its answer back.
		k.user.protect(arg, sizeof(req), access);
		const long fd = qk_gpio_ioctl(nullptr, QK_GPIO_WATCH_EDGES, arg);
		if (back)
			*back = k.user.load<GpioWatchRequest>(arg);
		// A negative result is an errno and no descriptor, so it must not reach the list that
		// TearDown() closes.
		if (fd >= 0)
			open_.push_back(static_cast<int>(fd));
		return fd;
	}

	/* A watch that must open. */
	int watchOk(const GpioWatchRequest &req)
	{
		const long fd = watch(req);

		// An ASSERT cannot be used in a function that returns a value, so after a failure the test
		// goes on with a negative errno as its descriptor. read() checks for a missing file for
		// that reason.
		EXPECT_GE(fd, 0) << "the watch did not open";
		return static_cast<int>(fd);
	}

	// Sends QK_GPIO_BIAS_SET through the device and returns the ioctl's result, 0 or a negative
	// errno.
	long bias(u32 handle, u32 value)
	{
		const std::uintptr_t arg = k.user.map(sizeof(GpioValueInfo));

		k.user.store(arg, GpioValueInfo{ handle, value });
		return qk_gpio_ioctl(nullptr, QK_GPIO_BIAS_SET, arg);
	}

	void close(int fd)
	{
		// Taken off the list before the close, so that TearDown() does not close the same number
		// again. The ASSERT below leaves this helper alone, not the test that called it.
		open_.erase(std::remove(open_.begin(), open_.end(), fd),
			    open_.end());
		ASSERT_EQ(k.files.close(fd), 0);
	}

	/* An edge to @level on @line, as the controller delivers it. */
	void edge(int level, unsigned int line = watchedLine)
	{
		// The level must be in place before the interrupt is raised, because the handler reads the
		// line to tell a rise from a fall. Note that raise() takes the line, while action() is
		// asked by interrupt number.
		k.gpio.setInputLevel(line, level);
		k.irqs.raise(line, k.gpio.canSleep());
	}

	/*
	 * One read of room for @records records, never waiting: the records,
	 * or the error in @error.
	 */
	std::vector<GpioEdgeEvent> read(int fd, std::size_t records = 64,
					long *result = nullptr,
					std::size_t size = 0)
	{
		file *f = k.files.at(fd);
		std::vector<GpioEdgeEvent> got;

		if (!f) {
			ADD_FAILURE() << "no file at " << fd;
			return got;
		}
		// @size, when not zero, replaces the length worked out from @records, so that a test can
		// ask for a length that is no multiple of a record.
		const std::size_t length = size ? size : records * recordSize;
		const std::uintptr_t buf = k.user.map(length);
		const unsigned int flags = f->f_flags;
		loff_t pos = 0;

		// Set for this one call, so that an empty queue gives -EAGAIN instead of hanging the test.
		// The saved flags are put back afterwards, since a descriptor's own O_NONBLOCK is itself
		// under test.
		f->f_flags |= O_NONBLOCK;
		const ssize_t res = f->f_op->read(
			f, reinterpret_cast<char *>(buf), length, &pos);
		f->f_flags = flags;
		if (result)
			*result = res;
		// An error or an end of file leaves the result empty. A result of two records runs the
		// loop at offsets 0 and recordSize.
		for (ssize_t done = 0; res > 0 && done < res;
		     done += recordSize) {
			GpioEdgeEvent event;
			k.user.peek(buf + done, &event, sizeof(event));
			got.push_back(event);
		}
		return got;
	}

	// Takes up to 64 records off the queue, so a second call shows just what came after the first.
	std::vector<Edge> edges(int fd)
	{
		std::vector<Edge> out;

		for (const auto &event : read(fd))
			out.push_back({ event.kind, event.seqno,
					event.line_seqno });
		return out;
	}

	unsigned int poll(int fd)
	{
		file *f = k.files.at(fd);
		poll_table table{};

		return f->f_op->poll(f, &table);
	}

	// Passes no record count, just the byte length. The records themselves are dropped, yet they
	// have left the queue: a later edges() starts after them.
	long readResult(int fd, std::size_t size)
	{
		long result = 0;

		read(fd, 0, &result, size);
		return result;
	}

	// The owner's name matters: the SetterOfTheSameOwner case ends a claim by calling the setter
	// under the same name, "button".
	u32 claimWatched()
	{
		return claim(watchedGroup, watchedNum, "button");
	}

	/* The log lines added since @before. */
	std::vector<std::string> logSince(std::size_t before) const
	{
		const auto lines = log();
		return { lines.begin() + before, lines.end() };
	}

	// Descriptors still to be closed at the end of the test: watch() adds them and close() removes
	// them.
	std::vector<int> open_;
};

TEST_F(Watches, OpenGivesADescriptorWhoseRecordsAreTheEdges)
{
	const u32 handle = claimWatched();
	GpioWatchRequest back{};
	const long fd = watch(watchRequest(handle), &back);

	ASSERT_GE(fd, 0);
	EXPECT_EQ(back.fd, fd);
	// No debounce and no extra flags were asked for, so the expected defaults are no debounce,
	// close-on-exec and a blocking descriptor.
	EXPECT_EQ(back.debounce, static_cast<u32>(QK_GPIO_DEBOUNCE_NONE));
	EXPECT_EQ(back.reserved[0] | back.reserved[1], 0u);
	EXPECT_EQ(k.files.fdFlags(fd) & O_CLOEXEC, static_cast<unsigned>(O_CLOEXEC));
	EXPECT_EQ(k.files.at(fd)->f_flags & O_NONBLOCK, 0u);
	const auto action = k.irqs.action(watchedIrq);
	ASSERT_TRUE(action);
	EXPECT_EQ(action->flags & (IRQF_TRIGGER_RISING | IRQF_TRIGGER_FALLING),
		  static_cast<unsigned long>(IRQF_TRIGGER_RISING |
					     IRQF_TRIGGER_FALLING));

	// The simulated clock starts the test at zero, so the stamps are 1000 and 1000 + 2500 = 3500.
	k.clock.advance(1000);
	edge(1);
	k.clock.advance(2500);
	edge(0);

	const auto events = read(fd);
	ASSERT_THAT(events, SizeIs(2));
	EXPECT_EQ(events[0].timestamp_ns, 1000u);
	EXPECT_EQ(events[1].timestamp_ns, 3500u);
	EXPECT_EQ(events[0].kind, rising);
	EXPECT_EQ(events[1].kind, falling);
	// The watch asked for both edges and lost none, so its own count and the line's count agree:
	// 1, then 2.
	for (u32 i = 0; i < 2; i++) {
		EXPECT_EQ(events[i].seqno, i + 1);
		EXPECT_EQ(events[i].line_seqno, i + 1);
		EXPECT_EQ(events[i].handle, handle);
		EXPECT_EQ(events[i].reserved[0] | events[i].reserved[1], 0u);
	}
	EXPECT_THAT(log(), IsEmpty());
}

TEST_F(Watches, TheHardHandlerQueuesTheRecordOnAControllerThatDoesNotSleep)
{
	const int fd = watchOk(watchRequest(claimWatched()));
	// The journal already holds the calls made while claiming and opening. Starting from here
	// leaves just those of the edge.
	const std::size_t before = k.journal.entries().size();

	edge(1);

	const auto entries = k.journal.entries();
	unsigned int reads = 0;
	for (std::size_t i = before; i < entries.size(); i++) {
		// The accessor that does not sleep must be called once, with interrupts masked, which
		// shows that the hard handler read the level and not a thread.
		if (entries[i].service == Service::gpiod_get_raw_value) {
			reads++;
			EXPECT_TRUE(entries[i].context.irqsMasked);
		}
		EXPECT_NE(entries[i].service,
			  Service::gpiod_get_raw_value_cansleep);
	}
	EXPECT_EQ(reads, 1u);
	EXPECT_THAT(edges(fd), ElementsAre(Edge{ rising, 1, 1 }));
}

TEST_F(Watches, ASleepingControllersThreadReadsTheLevelAndStampsTheEdge)
{
	// Set before the watch opens, so that the open and the edge see the same kind of controller.
	k.gpio.setCanSleep(true);
	const int fd = watchOk(watchRequest(claimWatched()));
	const std::size_t before = k.journal.entries().size();

	k.clock.advance(700);
	// Taken before the edge is delivered, as the handling itself moves the clock on.
	const u64 at = k.clock.nowNs();
	edge(1);

	const auto entries = k.journal.entries();
	for (std::size_t i = before; i < entries.size(); i++) {
		EXPECT_NE(entries[i].service, Service::gpiod_get_raw_value);
		// A read that may sleep is not allowed while interrupts are masked, so it has to come from
		// the thread.
		EXPECT_FALSE(entries[i].context.irqsMasked &&
			     entries[i].service ==
				     Service::gpiod_get_raw_value_cansleep);
	}
	const auto events = read(fd);
	ASSERT_THAT(events, SizeIs(1));
	/* The stamp comes before the bus read, which takes time of its own. */
	EXPECT_EQ(events[0].timestamp_ns, at);
	// Shows that the clock did move during the handling. Had it stood still, the comparison of the
	// stamp above would hold wherever the stamp was taken.
	EXPECT_LT(at, k.clock.nowNs());
	EXPECT_EQ(events[0].kind, rising);
}

struct LockMaskCase {
	const char *name;
	bool sleeps;
	/* Whether the locks of the edge and of the read mask interrupts. */
	bool masked;
};

class LockMask : public Watches,
		 public ::testing::WithParamInterface<LockMaskCase> {};

/*
 * Where the hard handler queues the records, every lock of the edge and of
 * the read masks interrupts; where only the thread does, none does, and
 * the reader is woken under the watch's queue lock, once.
 */
TEST_P(LockMask, TheEdgeAndTheReadMaskInterruptsOnlyWhereTheHardHandlerQueues)
{
	k.gpio.setCanSleep(GetParam().sleeps);
	const int fd = watchOk(watchRequest(claimWatched()));
	const std::size_t before = k.journal.entries().size();

	edge(1);
	// The read belongs to the measured stretch: its locks follow the same rule as those of the
	// edge and are counted below.
	EXPECT_THAT(edges(fd), ElementsAre(Edge{ rising, 1, 1 }));

	const auto entries = k.journal.entries();
	unsigned int locks = 0;
	unsigned int wakeups = 0;
	for (std::size_t i = before; i < entries.size(); i++) {
		if (entries[i].service == Service::wake_up)
			wakeups++;
		if (entries[i].service != Service::spin_lock)
			continue;
		locks++;
		EXPECT_EQ(entries[i].context.irqsMasked, GetParam().masked)
			<< entries[i].detail;
	}
	// At least one lock for the edge and one for the read. Without this check the loop would also
	// pass on a journal that shows no lock at all.
	EXPECT_GE(locks, 2u);
	EXPECT_EQ(wakeups, 1u);
}

INSTANTIATE_TEST_SUITE_P(
	Controllers, LockMask,
	::testing::Values(LockMaskCase{ "DoesNotSleep", false, true },
			  LockMaskCase{ "Sleeps", true, false }),
	namedTestName<LockMaskCase>);

struct EdgeFilterCase {
	const char *name;
	u32 flags;
	// The skipped edges show as gaps in the line's count. For "Falling" the one record is number 1
	// of the watch but number 2 of the line, since the rise before it was counted there.
	std::vector<Edge> expected;
};

class EdgeFilter : public Watches,
		   public ::testing::WithParamInterface<EdgeFilterCase> {};

/* Rise, fall, rise: a watch gets the kinds it asked for, numbered. */
TEST_P(EdgeFilter, AWatchGetsTheEdgesItAskedForAndTheLinesCount)
{
	const int fd = watchOk(watchRequest(claimWatched(), GetParam().flags));

	edge(1);
	edge(0);
	edge(1);

	EXPECT_EQ(edges(fd), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
	Flags, EdgeFilter,
	::testing::Values(
		EdgeFilterCase{ "Rising", QK_GPIO_WATCH_RISING,
				{ { rising, 1, 1 }, { rising, 2, 3 } } },
		EdgeFilterCase{ "Falling", QK_GPIO_WATCH_FALLING,
				{ { falling, 1, 2 } } },
		EdgeFilterCase{ "Both", QK_GPIO_WATCH_BOTH,
				{ { rising, 1, 1 },
				  { falling, 2, 2 },
				  { rising, 3, 3 } } }),
	namedTestName<EdgeFilterCase>);

// With more edges than room, firstKept is edges - queueSize + 1. "OverByThree" sends 7 edges into
// a queue of 4: numbers 1 to 3 are dropped, 4 to 7 stay, and firstKept is 4.
struct QueueCase {
	const char *name;
	u32 queueSize;
	unsigned int edges;
	/* The first seqno still queued once the edges came. */
	u32 firstKept;
};

class QueueLoss : public Watches,
		  public ::testing::WithParamInterface<QueueCase> {};

TEST_P(QueueLoss, AFullQueueDropsTheOldestAndTheGapCountsTheLoss)
{
	const QueueCase &c = GetParam();
	const int fd = watchOk(watchRequest(claimWatched(), QK_GPIO_WATCH_BOTH,
					    0, c.queueSize));

	// The levels alternate from high, since the line starts low: 1, 0, 1 and so on. Each step is
	// thus a true change of level.
	for (unsigned int i = 0; i < c.edges; i++)
		edge(!(i % 2));

	// The default room of 64 records would cut the "Largest" case short.
	const auto events = read(fd, QK_GPIO_WATCH_QUEUE_MAX);
	ASSERT_EQ(events.size(), std::min<std::size_t>(c.edges, c.queueSize));
	for (std::size_t i = 0; i < events.size(); i++) {
		EXPECT_EQ(events[i].seqno, c.firstKept + i);
		EXPECT_EQ(events[i].line_seqno, c.firstKept + i);
	}
	// Continues the alternation: after 7 edges the line is high and must fall, after 4 it is low
	// and must rise. The drained queue has to take records again.
	edge(c.edges % 2 ? 0 : 1);
	EXPECT_THAT(edges(fd), SizeIs(1));
}

INSTANTIATE_TEST_SUITE_P(
	Sizes, QueueLoss,
	::testing::Values(QueueCase{ "OneRecord", 1, 5, 5 },
			  QueueCase{ "FullNotOver", 4, 4, 1 },
			  QueueCase{ "OverByThree", 4, 7, 4 },
			  QueueCase{ "Largest", QK_GPIO_WATCH_QUEUE_MAX,
				     QK_GPIO_WATCH_QUEUE_MAX + 10, 11 }),
	namedTestName<QueueCase>);

TEST_F(Watches, WatchesOfOneClaimShareTheInterruptAndKeepTheirOwnNumbers)
{
	const u32 handle = claimWatched();
	const int small = watchOk(watchRequest(handle, QK_GPIO_WATCH_BOTH, 0, 1));
	const int rises = watchOk(watchRequest(handle, QK_GPIO_WATCH_RISING));

	edge(1);
	edge(0);
	edge(1);

	// The queue of one kept the last of three edges, and its seqno of 3 tells the reader that two
	// were lost. The other watch is not affected by that loss.
	EXPECT_THAT(edges(small), ElementsAre(Edge{ rising, 3, 3 }));
	EXPECT_THAT(edges(rises),
		    ElementsAre(Edge{ rising, 1, 1 }, Edge{ rising, 2, 3 }));
	// One read of the direction for each open, and none for the edges.
	EXPECT_THAT(k.gpio.calls(GpioCall::getDirection), SizeIs(2));

	close(small);
	// The interrupt belongs to the claim's watches together: closing one must leave it to the
	// other, and closing the last one frees it.
	EXPECT_TRUE(k.irqs.action(watchedIrq));
	edge(0);
	edge(1);
	// The fall was the line's fourth edge and this rise its fifth, while the watch for rises
	// counts its third record.
	EXPECT_THAT(edges(rises), ElementsAre(Edge{ rising, 3, 5 }));
	close(rises);
	EXPECT_FALSE(k.irqs.action(watchedIrq));
	EXPECT_EQ(k.files.openFiles(), 0u);
}

TEST_F(Watches, ReadTakesWholeRecordsAndRefusesAShortBuffer)
{
	const int fd = watchOk(watchRequest(claimWatched()));

	// A buffer too short for one record is an error even with nothing queued. With exactly enough
	// room the empty queue decides, which gives -EAGAIN.
	EXPECT_EQ(readResult(fd, recordSize - 1), -EINVAL);
	EXPECT_EQ(readResult(fd, recordSize), -EAGAIN);
	EXPECT_EQ(poll(fd), 0u);
	edge(1);
	edge(0);
	EXPECT_EQ(poll(fd), static_cast<unsigned>(EPOLLIN | EPOLLRDNORM));
	/* Room for one and a half records: one is taken, one stays. */
	EXPECT_EQ(readResult(fd, recordSize + recordSize / 2),
		  static_cast<long>(recordSize));
	EXPECT_THAT(edges(fd), ElementsAre(Edge{ falling, 2, 2 }));
}

TEST_F(Watches, ABlockingReadWaitsForTheNextEdge)
{
	const int fd = watchOk(watchRequest(claimWatched()));
	file *f = k.files.at(fd);
	const std::uintptr_t buf = k.user.map(recordSize);
	// Starts at a value that is neither an errno nor the size of a record, so that it cannot be
	// mistaken for a result.
	std::atomic<ssize_t> got{ notReturned };

	// Calls the file's read directly, because the fixture's read() would set O_NONBLOCK and not
	// wait.
	std::thread reader([&] {
		loff_t pos = 0;

		got = f->f_op->read(f, reinterpret_cast<char *>(buf),
				    recordSize, &pos);
	});
	// Real time, not the simulated clock. On a slow host the reader may not have started yet. The
	// check below then passes without proving the wait, but it does not fail wrongly.
	std::this_thread::sleep_for(aWhile);
	EXPECT_EQ(got, notReturned) << "the read did not wait";
	edge(1);
	reader.join();

	EXPECT_EQ(got, static_cast<ssize_t>(recordSize));
	EXPECT_EQ(k.user.load<GpioEdgeEvent>(buf).kind, rising);
}

/* Kills the task that a host thread stands for: its waits end. */
void kill(task_struct *task)
{
	// The flag is read by the waiting thread while this one writes it, hence the atomic store.
	__atomic_store_n(&task->fatal_signal, 1, __ATOMIC_SEQ_CST);
}

TEST_F(Watches, AKilledReaderStopsWaitingAndLosesNothing)
{
	const int fd = watchOk(watchRequest(claimWatched()));
	file *f = k.files.at(fd);
	const std::uintptr_t buf = k.user.map(recordSize);
	std::atomic<ssize_t> got{ notReturned };
	std::atomic<task_struct *> task{ nullptr };

	std::thread reader([&] {
		loff_t pos = 0;

		// Must run on the reader's own thread, as it is that thread's task which is to be killed.
		// It is stored before the read, which does not return until then.
		task = qksim_current();
		got = f->f_op->read(f, reinterpret_cast<char *>(buf),
				    recordSize, &pos);
	});
	std::this_thread::sleep_for(aWhile);
	ASSERT_EQ(got, notReturned) << "the read did not wait";
	kill(task);
	reader.join();

	EXPECT_EQ(got, -ERESTARTSYS);
	// The edge comes after the interrupted read and still gets number 1, so the broken wait used
	// up no record.
	edge(1);
	EXPECT_THAT(edges(fd), ElementsAre(Edge{ rising, 1, 1 }));
}

struct FaultCase {
	const char *name;
	/* Of a buffer of three records, those the reader may write. */
	std::size_t writable;
	long result;
};

class ReadFault : public Watches,
		  public ::testing::WithParamInterface<FaultCase> {};

/*
 * A read returns the records it copied; one that could not be copied is
 * lost, and the next record's seqno counts it.
 */
TEST_P(ReadFault, ReturnsTheRecordsCopiedAndTheGapCountsTheRest)
{
	const FaultCase &c = GetParam();
	const int fd = watchOk(watchRequest(claimWatched()));
	file *f = k.files.at(fd);
	const std::uintptr_t buf = k.user.map(3 * recordSize);
	loff_t pos = 0;

	// Protects the tail of the buffer. With 2 writable records this covers one record from offset
	// 2 * recordSize, with 0 it covers the whole buffer.
	k.user.protect(buf + c.writable * recordSize,
		       (3 - c.writable) * recordSize, UserAccess::readOnly);
	edge(1);
	edge(0);
	edge(1);
	f->f_flags |= O_NONBLOCK;
	EXPECT_EQ(f->f_op->read(f, reinterpret_cast<char *>(buf),
				3 * recordSize, &pos),
		  c.result);
	for (std::size_t i = 0; i < c.writable; i++)
		EXPECT_EQ(k.user.load<GpioEdgeEvent>(buf + i * recordSize).seqno,
			  i + 1);

	// The next record is number 4 in both cases, and it is the only one left. Even where the read
	// returned -EFAULT, the three records it tried to hand over are gone.
	edge(0);
	EXPECT_THAT(edges(fd), ElementsAre(Edge{ falling, 4, 4 }));
}

INSTANTIATE_TEST_SUITE_P(
	Buffers, ReadFault,
	::testing::Values(FaultCase{ "LastRecordReadOnly", 2,
				     static_cast<long>(2 * recordSize) },
			  FaultCase{ "AllReadOnly", 0, -EFAULT }),
	namedTestName<FaultCase>);

// The request is built by a function because the handle is known only after the test has made its
// claim. The log line is a format with one conversion, which takes that handle.
struct BadWatchCase {
	const char *name;
	std::function<GpioWatchRequest(u32 handle)> request;
	long error;
	std::string logLine;
};

class BadWatch : public Watches,
		 public ::testing::WithParamInterface<BadWatchCase> {};

TEST_P(BadWatch, IsRefusedWithItsErrnoAndOneLineAndLeavesNothing)
{
	const u32 handle = claimWatched();
	const GpioWatchRequest req = GetParam().request(handle);
	// Counted after the claim, so that the comparison at the end covers just what the refused
	// watch allocated.
	const std::size_t blocks = k.heap.liveCount();

	EXPECT_EQ(watch(req), -GetParam().error);
	EXPECT_THAT(log(), ElementsAre(strprintf(GetParam().logLine.c_str(),
						 handle)));
	EXPECT_FALSE(k.irqs.action(watchedIrq));
	EXPECT_EQ(k.files.openFiles(), 0u);
	EXPECT_EQ(k.heap.liveCount(), blocks);
	/* The line is not taken for watched. */
	EXPECT_EQ(QkGpioApi_setDirection(handle, 1, 0), 0);
}

// The log line does not print the reserved words, so for this case it looks like that of a good
// request.
GpioWatchRequest withReserved(u32 handle)
{
	GpioWatchRequest req = watchRequest(handle);

	req.reserved[1] = 1;
	return req;
}

// The limits are passed by one: 1000001 us and 1025 records. The logged flags are the mask as
// sent, so both edges, 0x3, with the unknown bit 0x10 give 0x13.
INSTANTIATE_TEST_SUITE_P(
	Requests, BadWatch,
	::testing::Values(
		BadWatchCase{ "UnknownFlag",
			      [](u32 h) { return watchRequest(h, QK_GPIO_WATCH_BOTH | 0x10); },
			      EINVAL,
			      "at GpioWatch_open() Bad Request, handle: 0x%X, flags: 0x13, debounce_us: 0, queue_size: 16!\n" },
		BadWatchCase{ "NoEdge",
			      [](u32 h) { return watchRequest(h, QK_GPIO_WATCH_NONBLOCK); },
			      EINVAL,
			      "at GpioWatch_open() Bad Request, handle: 0x%X, flags: 0x4, debounce_us: 0, queue_size: 16!\n" },
		BadWatchCase{ "DebouncePastTheLimit",
			      [](u32 h) { return watchRequest(h, QK_GPIO_WATCH_BOTH, QK_GPIO_WATCH_DEBOUNCE_MAX_US + 1); },
			      EINVAL,
			      "at GpioWatch_open() Bad Request, handle: 0x%X, flags: 0x3, debounce_us: 1000001, queue_size: 16!\n" },
		BadWatchCase{ "QueueOfZero",
			      [](u32 h) { return watchRequest(h, QK_GPIO_WATCH_BOTH, 0, 0); },
			      EINVAL,
			      "at GpioWatch_open() Bad Request, handle: 0x%X, flags: 0x3, debounce_us: 0, queue_size: 0!\n" },
		BadWatchCase{ "QueuePastTheLimit",
			      [](u32 h) { return watchRequest(h, QK_GPIO_WATCH_BOTH, 0, QK_GPIO_WATCH_QUEUE_MAX + 1); },
			      EINVAL,
			      "at GpioWatch_open() Bad Request, handle: 0x%X, flags: 0x3, debounce_us: 0, queue_size: 1025!\n" },
		BadWatchCase{ "ReservedNotZero", withReserved, EINVAL,
			      "at GpioWatch_open() Bad Request, handle: 0x%X, flags: 0x3, debounce_us: 0, queue_size: 16!\n" }),
	namedTestName<BadWatchCase>);

TEST_F(Watches, UnknownHandleNamesTheHandleAskedFor)
{
	EXPECT_EQ(watch(watchRequest(0x1234)), -ENOENT);
	EXPECT_THAT(log(), ElementsAre("at GpioWatch_open() Gpio is not Occupied, handle: 0x1234!\n"));
}

TEST_F(Watches, ACancelledHandleIsUnknown)
{
	const u32 handle = claimWatched();

	ASSERT_EQ(QkGpioApi_cancelRequest(handle), 0);
	EXPECT_EQ(watch(watchRequest(handle)), -ENOENT);
	EXPECT_FALSE(k.irqs.action(watchedIrq));
}

// The counterpart of AWatchedLineStaysAnInput: whichever comes first, the output or the watch, the
// other one is refused.
TEST_F(Watches, AnOutputLineIsRefused)
{
	const u32 handle = claimWatched();

	makeOutput(handle, 1);
	EXPECT_EQ(watch(watchRequest(handle)), -EBUSY);
	EXPECT_THAT(log(), ElementsAre("at GpioWatch_open(), Dir is OUT: GPIO1_5 <WARNING>!\n"));
	EXPECT_FALSE(k.irqs.action(watchedIrq));
}

class NoInterrupt : public Watches,
		    public ::testing::WithParamInterface<int> {};

TEST_P(NoInterrupt, ALineWithoutAnInterruptGetsEnxio)
{
	const u32 handle = claimWatched();

	// The controller's own error goes to the log alone. With -EPROBE_DEFER the caller still gets
	// -ENXIO.
	k.irqs.removeInterrupt(watchedLine, GetParam());
	EXPECT_EQ(watch(watchRequest(handle)), -ENXIO);
	EXPECT_THAT(log(), ElementsAre(strprintf("at GpioWatch_open() gpiod_to_irq() Failed: GPIO1_5, res: %d!\n",
						 GetParam())));
	EXPECT_EQ(k.files.openFiles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Errors, NoInterrupt,
			 ::testing::Values(-ENXIO, -EPROBE_DEFER));

TEST_F(Watches, AClaimTakesSixteenWatchesAndNoMore)
{
	const u32 handle = claimWatched();

	for (unsigned int i = 0; i < QK_GPIO_WATCHES_PER_CLAIM; i++)
		watchOk(watchRequest(handle));
	EXPECT_EQ(watch(watchRequest(handle)), -ENOSPC);
	EXPECT_THAT(log(), ElementsAre("at GpioWatch_open() Too many watches: GPIO1_5!\n"));

	// The refused seventeenth must not have disturbed the sixteen that are open: each still gets
	// the edge as its first record.
	edge(1);
	for (int fd : std::vector<int>(open_))
		EXPECT_THAT(edges(fd), ElementsAre(Edge{ rising, 1, 1 }));
}

TEST_F(Watches, AWatchGetsNoDescriptorWhenItsRecordCannotGoBack)
{
	const u32 handle = claimWatched();

	// The request can be read but the answer cannot be written. A descriptor left open here would
	// be one whose number the caller was not told, so the file and the interrupt must both be
	// gone.
	EXPECT_EQ(watch(watchRequest(handle), nullptr, UserAccess::readOnly),
		  -EFAULT);
	EXPECT_THAT(log(), ElementsAre("copy_to_user Failed, <case QK_GPIO_WATCH_EDGES>!"));
	EXPECT_EQ(k.files.openFiles(), 0u);
	EXPECT_FALSE(k.irqs.action(watchedIrq));
}

TEST_F(Watches, FlagsGiveANonBlockingDescriptorKeptAcrossExec)
{
	const u32 handle = claimWatched();
	const int fd = watchOk(watchRequest(handle, QK_GPIO_WATCH_BOTH |
						    QK_GPIO_WATCH_NONBLOCK |
						    QK_GPIO_WATCH_NO_CLOEXEC));

	EXPECT_EQ(k.files.fdFlags(fd) & O_CLOEXEC, 0u);
	EXPECT_EQ(k.files.at(fd)->f_flags & O_NONBLOCK,
		  static_cast<unsigned>(O_NONBLOCK));
}

// One way for a claim to end under an open watch. The reader must see the same end whichever way
// it was.
struct ClaimEndCase {
	const char *name;
	int isKernel;
	std::function<void(u32 handle)> end;
	/* The line goes back to the GPIO library. */
	bool lineFreed;
};

class ClaimEnd : public Watches,
		 public ::testing::WithParamInterface<ClaimEndCase> {};

TEST_P(ClaimEnd, TheWatchReadsALastRecordThenEndOfFile)
{
	const u32 handle = claim(watchedGroup, watchedNum, "button",
				 GetParam().isKernel);
	const int fd = watchOk(watchRequest(handle));

	edge(1);
	k.clock.advance(900);
	GetParam().end(handle);
	// Called in each case, so that the checks below see a finished end also where the claim was
	// forgotten by an init.
	GpioWatch_flushForgotten();

	EXPECT_FALSE(k.irqs.action(watchedIrq));
	// While records are queued the descriptor is both readable and hung up. Once they are read,
	// the hang-up alone remains.
	EXPECT_EQ(poll(fd), static_cast<unsigned>(EPOLLIN | EPOLLRDNORM |
						  EPOLLHUP));
	const auto events = read(fd);
	ASSERT_THAT(events, SizeIs(2));
	EXPECT_EQ(events[0].kind, rising);
	EXPECT_EQ(events[1].kind, ended);
	// The closing record is numbered like an edge, so a reader can tell that nothing was lost
	// before it.
	EXPECT_EQ(events[1].seqno, 2u);
	EXPECT_EQ(events[1].handle, handle);
	// An end of file, not -EAGAIN, although this read does not wait: no further record can come.
	EXPECT_EQ(readResult(fd, recordSize), 0);
	EXPECT_EQ(poll(fd), static_cast<unsigned>(EPOLLHUP));

	/* The interrupt was freed before the line went back. */
	const auto entries = k.journal.entries();
	const auto freed = std::find_if(entries.begin(), entries.end(),
					[](const auto &e) {
						return e.service == Service::free_irq;
					});
	const auto given = std::find_if(entries.begin(), entries.end(),
					[](const auto &e) {
						return e.service == Service::gpio_free;
					});
	ASSERT_NE(freed, entries.end());
	EXPECT_EQ(given != entries.end(), GetParam().lineFreed);
	// Where the line was not given back, as after "InitForgetsIt", the second search stops at the
	// end of the journal. That position is behind any entry, so the comparison holds there too.
	EXPECT_LT(freed - entries.begin(), given - entries.begin());

	close(fd);
	EXPECT_EQ(k.files.openFiles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
	Enders, ClaimEnd,
	::testing::Values(
		ClaimEndCase{ "Cancel", 0,
			      [](u32 h) { QkGpioApi_cancelRequest(h); }, true },
		ClaimEndCase{ "ClearOfADeviceClaim", 0,
			      [](u32) { GpioClaim_clear(); }, true },
		ClaimEndCase{ "SetterOfTheSameOwner", 1,
			      [](u32) { QkGpioApi_setHigh("button", watchedGroup, watchedNum, 0); },
			      true },
		ClaimEndCase{ "Destroy", 1,
			      [](u32) { QkGpioApi_destroy(); }, true },
		ClaimEndCase{ "InitForgetsIt", 1,
			      [](u32) { QkGpioApi_init(); }, false }),
	namedTestName<ClaimEndCase>);

TEST_F(Watches, AWatchClosedAfterItsClaimEndedFreesNothingTwice)
{
	const u32 handle = claimWatched();
	const int fd = watchOk(watchRequest(handle));

	ASSERT_EQ(QkGpioApi_cancelRequest(handle), 0);
	// The same line under a new claim has an interrupt of its own. Closing the old descriptor must
	// not take it away, which the edge below confirms.
	const u32 again = claimWatched();
	const int next = watchOk(watchRequest(again));

	close(fd);
	EXPECT_TRUE(k.irqs.action(watchedIrq));
	edge(1);
	EXPECT_THAT(edges(next), ElementsAre(Edge{ rising, 1, 1 }));
}

TEST_F(Watches, AWatchedLineStaysAnInput)
{
	const u32 handle = claimWatched();
	const int fd = watchOk(watchRequest(handle));

	EXPECT_EQ(QkGpioApi_setDirection(handle, 1, 1), -1);
	EXPECT_EQ(QkGpioApi_write(handle, 1), -1);
	// This call logs under the name of QkGpioApi_write(), which is why the same line is expected
	// twice.
	EXPECT_EQ(QkGpioApi_writeAudioAmplifier(handle, 2), -1);
	// Setting the direction the line already has is allowed. It is the change to output that a
	// watch rules out.
	EXPECT_EQ(QkGpioApi_setDirection(handle, 0, 0), 0);
	EXPECT_THAT(log(), ElementsAre(
		"at QkGpioApi_setDirection(), Line is watched: GPIO1_5 <WARNING>!\n",
		"at QkGpioApi_write(), Dir is IN: GPIO1_5 <WARNING>!\n",
		"at QkGpioApi_write(), Dir is IN: GPIO1_5 <WARNING>!\n"));
	EXPECT_THAT(k.gpio.calls(GpioCall::directionOutputRaw), IsEmpty());
	EXPECT_THAT(k.gpio.calls(GpioCall::setRawValue), IsEmpty());

	close(fd);
	EXPECT_EQ(QkGpioApi_setDirection(handle, 1, 1), 0);
}

TEST_F(Watches, AWatchBeingOpenedRefusesAChangeToOutput)
{
	const u32 handle = claimWatched();
	// Zero is what a successful change returns, so the check for -1 also fails if the hook did not
	// run.
	int changed = 0;

	/* The change comes while the watch reads the line's direction. */
	k.gpio.onCall(GpioCall::getDirection, [&](unsigned int) {
		changed = QkGpioApi_setDirection(handle, 1, 1);
	});
	const int fd = watchOk(watchRequest(handle));

	EXPECT_EQ(changed, -1);
	EXPECT_THAT(k.gpio.calls(GpioCall::directionOutputRaw), IsEmpty());
	edge(1);
	EXPECT_THAT(edges(fd), ElementsAre(Edge{ rising, 1, 1 }));
}

TEST_F(Watches, HardwareDebounceIsTheControllers)
{
	k.gpio.giveDebounce(watchedLine);
	const u32 handle = claimWatched();
	GpioWatchRequest back{};
	const long fd = watch(watchRequest(handle, QK_GPIO_WATCH_BOTH, 5000),
			      &back);

	ASSERT_GE(fd, 0);
	EXPECT_EQ(back.debounce, static_cast<u32>(QK_GPIO_DEBOUNCE_HARDWARE));
	EXPECT_EQ(k.gpio.line(watchedLine).debounceUs, 5000u);
	// The controller holds one period for the line, so a second watch cannot ask for another while
	// the first is open.
	EXPECT_EQ(watch(watchRequest(handle, QK_GPIO_WATCH_BOTH, 6000)), -EBUSY);
	EXPECT_THAT(log(), ElementsAre("at GpioWatch_open() Debounce is 5000 us: GPIO1_5!\n"));

	// No time passes between the edge and the read: with the controller filtering, the record is
	// queued at once.
	edge(1);
	EXPECT_THAT(edges(fd), ElementsAre(Edge{ rising, 1, 1 }));
	close(fd);
	// Closing the last watch takes the period back to zero.
	EXPECT_EQ(k.gpio.line(watchedLine).debounceUs, 0u);
}

struct BounceCase {
	const char *name;
	/* The levels the line takes, one every 100 us, starting low. */
	std::vector<int> levels;
	std::vector<u32> kinds;
};

class SoftwareDebounce : public Watches,
			 public ::testing::WithParamInterface<BounceCase> {};

TEST_P(SoftwareDebounce, OnlyALevelThatHeldIsAnEdge)
{
	// The controller was given no debounce, so the software does it. The period of 20000 us is two
	// jiffies, while even five levels at 100 us each take only 500 us.
	const int fd = watchOk(watchRequest(claimWatched(), QK_GPIO_WATCH_BOTH,
					    20000));

	for (int level : GetParam().levels) {
		edge(level);
		k.clock.advance(100'000);
	}
	EXPECT_THAT(read(fd), IsEmpty()) << "reported before the period";
	// Three jiffies are 30 ms, past the end of the period. "BackWhereItWas" ends low as it began,
	// so no edge is reported for it.
	k.clock.advance(3 * jiffyNs);

	std::vector<u32> kinds;
	for (const auto &event : read(fd))
		kinds.push_back(event.kind);
	EXPECT_EQ(kinds, GetParam().kinds);
}

INSTANTIATE_TEST_SUITE_P(
	Bounces, SoftwareDebounce,
	::testing::Values(
		BounceCase{ "BouncyRise", { 1, 0, 1, 0, 1 }, { rising } },
		BounceCase{ "BackWhereItWas", { 1, 0, 1, 0 }, {} },
		BounceCase{ "CleanRise", { 1 }, { rising } }),
	namedTestName<BounceCase>);

TEST_F(Watches, SoftwareDebounceIsSaidAndReportsOnceThePeriodHeld)
{
	const u32 handle = claimWatched();
	GpioWatchRequest back{};
	const long fd = watch(watchRequest(handle, QK_GPIO_WATCH_BOTH, 20000),
			      &back);

	ASSERT_GE(fd, 0);
	EXPECT_EQ(back.debounce, static_cast<u32>(QK_GPIO_DEBOUNCE_SOFTWARE));
	edge(1);
	k.clock.advance(jiffyNs);
	EXPECT_THAT(read(static_cast<int>(fd)), IsEmpty());
	k.clock.advance(jiffyNs);
	const auto events = read(static_cast<int>(fd));
	ASSERT_THAT(events, SizeIs(1));
	EXPECT_EQ(events[0].kind, rising);
	// The stamp is the moment the level had held for the period, 20 ms, and not the moment of the
	// edge, which was 0.
	EXPECT_EQ(events[0].timestamp_ns, 2 * jiffyNs);
}

struct BiasCase {
	const char *name;
	u32 value;
	// The packed pin configuration expected at the controller. "AsIs" expects 0, which is also
	// what a line shows when no bias was set.
	unsigned long config;
};

class Bias : public Watches, public ::testing::WithParamInterface<BiasCase> {};

TEST_P(Bias, ReachesTheControllerAsItsPinConfiguration)
{
	// Needed before the call: a line without bias support answers -EOPNOTSUPP, as BiasRefusals
	// checks.
	k.gpio.giveBias(watchedLine);
	const u32 handle = claimWatched();

	EXPECT_EQ(bias(handle, GetParam().value), 0);
	EXPECT_EQ(k.gpio.line(watchedLine).bias, GetParam().config);
	EXPECT_THAT(log(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
	Values, Bias,
	::testing::Values(
		BiasCase{ "PullUp", QK_GPIO_BIAS_PULL_UP,
			  pinconf_to_config_packed(PIN_CONFIG_BIAS_PULL_UP, 1) },
		BiasCase{ "PullDown", QK_GPIO_BIAS_PULL_DOWN,
			  pinconf_to_config_packed(PIN_CONFIG_BIAS_PULL_DOWN, 1) },
		BiasCase{ "Disabled", QK_GPIO_BIAS_DISABLED,
			  pinconf_to_config_packed(PIN_CONFIG_BIAS_DISABLE, 0) },
		BiasCase{ "AsIs", QK_GPIO_BIAS_AS_IS, 0 }),
	namedTestName<BiasCase>);

TEST_F(Watches, BiasRefusals)
{
	const u32 handle = claimWatched();

	// The line was given no bias support here, and -EOPNOTSUPP appears in the log as -95.
	EXPECT_EQ(bias(handle, QK_GPIO_BIAS_PULL_UP), -EOPNOTSUPP);
	EXPECT_EQ(k.gpio.line(watchedLine).bias, 0u);
	EXPECT_EQ(bias(handle, 4), -EINVAL);
	EXPECT_EQ(bias(handle + 1, QK_GPIO_BIAS_PULL_UP), -ENOENT);
	EXPECT_THAT(log(), ElementsAre(
		"at GpioWatch_setBias() gpiod_set_config() Failed: GPIO1_5, res: -95!\n",
		strprintf("at GpioWatch_setBias() Bad Bias: 4, handle: 0x%X!\n", handle),
		strprintf("at GpioWatch_setBias() Gpio is not Occupied, handle: 0x%X!\n", handle + 1)));
	// The bad value and the unknown handle are turned away before the controller is asked, so just
	// the first call reaches it.
	EXPECT_THAT(k.gpio.calls(GpioCall::setConfig), SizeIs(1));
}

} // namespace
} // namespace qktest
