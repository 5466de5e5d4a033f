// SPDX-License-Identifier: MIT
// EdgeWatch over a pipe that carries the module's records as the watch
// file does: the events, the losses that the gaps in seqno count, the
// claim's end and the file's end; the record that Claim::watchEdges()
// sends for its options; and what each errno of the new commands means.
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "edge_commands.hpp"
#include "qkgpio/claim.hpp"
#include "qkgpio/raw.hpp"

namespace {

using namespace std::chrono_literals;
using qkgpio::EdgeEvent;
using qkgpio::EdgeWatch;
using Kind = qkgpio::EdgeEvent::Kind;

// Feeds hand-made module records through a pipe into an EdgeWatch and compares what comes out,
// then checks two functions that need no device: the one that builds the watch request and the one
// that turns an errno into a refusal. One helper builds a record as it goes in, its partner the
// event expected to come out, and a third joins a watch to a pipe. They share this handle, which
// is why the expected messages name 0x7.
constexpr std::uint32_t handle = 0x7;

GpioEdgeEvent record(std::uint64_t ns, std::uint32_t kind,
		     std::uint32_t seqno, std::uint32_t lineSeqno)
{
	GpioEdgeEvent event{};
	event.timestamp_ns = ns;
	event.kind = kind;
	event.seqno = seqno;
	event.line_seqno = lineSeqno;
	event.handle = handle;
	return event;
}

// The last argument is the number of records missing just before this event, as the gap in seqno
// shows.
EdgeEvent event(Kind kind, std::int64_t ns, std::uint32_t seqno,
		std::uint32_t lineSeqno, std::uint32_t lost)
{
	EdgeEvent expected;
	expected.kind = kind;
	expected.timestamp = std::chrono::nanoseconds(ns);
	expected.seqno = seqno;
	expected.lineSeqno = lineSeqno;
	expected.handle = handle;
	expected.lost = lost;
	return expected;
}

// A watch on the read end of a pipe, and its write end.
struct PipeWatch {
	EdgeWatch watch;
	// The write end, owned here; -1 once it is closed.
	int writer;

	~PipeWatch()
	{
		if (writer >= 0)
			::close(writer);
	}
	void send(const std::vector<GpioEdgeEvent> &records) const
	{
		for (const auto &one : records)
			ASSERT_EQ(::write(writer, &one, sizeof(one)),
				  static_cast<ssize_t>(sizeof(one)));
	}
	void closeWriter()
	{
		::close(writer);
		// Keeps the destructor from closing the number again, which may by then belong to another
		// file.
		writer = -1;
	}
};

PipeWatch pipeWatch()
{
	int ends[2] = {-1, -1};
	// O_NONBLOCK holds for both ends: a read of the empty pipe fails with EAGAIN and does not
	// block, so a test cannot hang in the read itself.
	if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
		throw std::system_error(errno, std::generic_category(), "pipe");
	// Built in place in the caller's variable, so the destructor does not run here and close the
	// write end early.
	return {EdgeWatch::adopt(ends[0], handle,
				 qkgpio::Debounce::software),
		ends[1]};
}

TEST(EdgeWatch, ReadsEventsTheLossesAndTheClaimsEnd)
{
	auto pipe = pipeWatch();
	EXPECT_EQ(pipe.watch.handle(), handle);
	EXPECT_EQ(pipe.watch.debounce(), qkgpio::Debounce::software);
	// 2 and 3 were dropped from a full queue, 6 to 9 too; a kind of a
	// later module (9) is skipped with its seqno kept.
	pipe.send({record(1000, QK_GPIO_EVENT_RISING, 1, 4),
		   record(2000, QK_GPIO_EVENT_FALLING, 4, 7),
		   record(3000, QK_GPIO_EVENT_RISING, 5, 8),
		   record(4000, 9, 10, 13),
		   record(5000, QK_GPIO_EVENT_FALLING, 11, 14),
		   record(6000, QK_GPIO_EVENT_CLAIM_ENDED, 12, 14)});
	// Each gap in seqno is charged to the next event returned. From 1 to 4, two are missing. From
	// 5 to 10, four are missing, but record 10 is skipped, so the 4 go to event 11.
	const std::vector<EdgeEvent> expected = {
		event(Kind::rising, 1000, 1, 4, 0),
		event(Kind::falling, 2000, 4, 7, 2),
		event(Kind::rising, 3000, 5, 8, 0),
		event(Kind::falling, 5000, 11, 14, 4),
		event(Kind::claimEnded, 6000, 12, 14, 0),
	};
	const auto first = pipe.watch.read(-1ns);
	ASSERT_TRUE(first.has_value());
	EXPECT_EQ(*first, expected[0]);
	EXPECT_EQ(first->time().time_since_epoch(), 1000ns);
	EXPECT_EQ(pipe.watch.wait(-1ns),
		  std::vector<EdgeEvent>(expected.begin() + 1, expected.end()));
	EXPECT_EQ(pipe.watch.lost(), 6u);
	EXPECT_TRUE(pipe.watch.ended());
	// Nothing after the claim's end, not even what the file still holds.
	pipe.send({record(7000, QK_GPIO_EVENT_RISING, 13, 15)});
	EXPECT_FALSE(pipe.watch.read(-1ns).has_value());
}

TEST(EdgeWatch, ATimeoutGivesNothingAndTheFilesEndEndsTheWatch)
{
	auto pipe = pipeWatch();
	// Time running out gives nothing but leaves the watch open, unlike the end of the file below.
	EXPECT_FALSE(pipe.watch.read(1ms).has_value());
	EXPECT_TRUE(pipe.watch.readAvailable().empty());
	EXPECT_FALSE(pipe.watch.ended());
	pipe.send({record(10, QK_GPIO_EVENT_RISING, 1, 1)});
	// The record is in the pipe before its writer closes, so one wait sees both the record and the
	// end.
	pipe.closeWriter();
	EXPECT_EQ(pipe.watch.wait(-1ns),
		  std::vector<EdgeEvent>{event(Kind::rising, 10, 1, 1, 0)});
	EXPECT_TRUE(pipe.watch.ended());
	EXPECT_FALSE(pipe.watch.read(-1ns).has_value());
}

TEST(EdgeWatch, AMovedFromOrClosedWatchHasNoFileAndRefusesReads)
{
	auto pipe = pipeWatch();
	EdgeWatch moved = std::move(pipe.watch);
	EXPECT_EQ(pipe.watch.fd(), -1);
	// With no time to wait, a watch that has a file would return nothing; one without a file
	// throws instead.
	EXPECT_THROW((void)pipe.watch.read(0ns), std::logic_error);
	EXPECT_GE(moved.fd(), 0);
	moved.close();
	EXPECT_EQ(moved.fd(), -1);
	EXPECT_THROW((void)moved.readAvailable(), std::logic_error);
}

TEST(EdgeWatch, TheRecordSentForEachSetOfOptions)
{
	struct Case {
		qkgpio::EdgeWatchOptions options;
		std::uint32_t flags;
	};
	// Expected in each request below: none of the options turns it off.
	const std::uint32_t nonblock = QK_GPIO_WATCH_NONBLOCK;
	// The rows include limits that are still accepted: a queue of 1 and of 1024, and a debounce of
	// 1 s, sent as 1000000 us. The last option, when true, adds the NO_CLOEXEC flag.
	const Case cases[] = {
		{{}, QK_GPIO_WATCH_BOTH | nonblock},
		{{qkgpio::Edges::rising, 10ms, 1, false},
		 QK_GPIO_WATCH_RISING | nonblock},
		{{qkgpio::Edges::falling, 1s, 1024, true},
		 QK_GPIO_WATCH_FALLING | nonblock | QK_GPIO_WATCH_NO_CLOEXEC},
	};
	for (const auto &c : cases) {
		const auto sent = qkgpio::detail::edgeWatchRequest(handle, c.options);
		EXPECT_EQ(sent.handle, handle);
		EXPECT_EQ(sent.flags, c.flags);
		EXPECT_EQ(sent.debounce_us, c.options.debounce.count());
		EXPECT_EQ(sent.queue_size, c.options.queueSize);
		EXPECT_EQ(sent.reserved[0] | sent.reserved[1], 0u);
	}
	// Each row has one value just outside its range: 0 and 1025 for the queue, 1000001 us and -1
	// us for the debounce. The exception comes while the request is being built.
	const qkgpio::EdgeWatchOptions refused[] = {
		{qkgpio::Edges::both, 0us, 0, false},
		{qkgpio::Edges::both, 0us, 1025, false},
		{qkgpio::Edges::both, 1000001us, 64, false},
		{qkgpio::Edges::both, -1us, 64, false},
	};
	for (const auto &options : refused)
		EXPECT_THROW((void)qkgpio::detail::edgeWatchRequest(handle, options),
			     std::invalid_argument)
			<< options.queueSize << " " << options.debounce.count();
}

TEST(EdgeWatch, EachErrnoOfTheNewCommandsIsARefusalOfItsOwn)
{
	using qkgpio::Errc;
	struct Case {
		unsigned long command;
		int error;
		Errc code;
		std::string explanation;
		// Tells the two meanings of EBUSY apart: an output cannot be watched at all, while an
		// input is already watched with another debounce period.
		bool lineIsInput = false;
	};
	// The errno alone does not decide: EINVAL is explained by the settings of whichever command
	// failed.
	const Case cases[] = {
		{QK_GPIO_WATCH_EDGES, EINVAL, Errc::invalidSettings,
		 "the module refused the edge watch's settings of handle 0x7 "
		 "(an edge, a debounce of at most 1 s, a queue of 1 to 1024 "
		 "events)"},
		{QK_GPIO_BIAS_SET, EINVAL, Errc::invalidSettings,
		 "the module refused the bias of handle 0x7 (as-is, pull-up, "
		 "pull-down or disabled)"},
		{QK_GPIO_WATCH_EDGES, ENOENT, Errc::noSuchClaim,
		 "no claim has handle 0x7"},
		{QK_GPIO_BIAS_SET, ENOENT, Errc::noSuchClaim,
		 "no claim has handle 0x7"},
		{QK_GPIO_WATCH_EDGES, EBUSY, Errc::lineIsOutput,
		 "the line of handle 0x7 is an output: edges are watched on an "
		 "input only"},
		{QK_GPIO_WATCH_EDGES, EBUSY, Errc::debounceInUse,
		 "the line of handle 0x7 is watched with another debounce period: "
		 "the watches of a line share one",
		 true},
		{QK_GPIO_WATCH_EDGES, ENXIO, Errc::noInterrupt,
		 "the line of handle 0x7 has no interrupt: its controller gives "
		 "no edge events"},
		{QK_GPIO_WATCH_EDGES, ENOSPC, Errc::tooManyWatches,
		 "the claim of handle 0x7 has 16 edge watches, as many as it may "
		 "have"},
		{QK_GPIO_BIAS_SET, EOPNOTSUPP, Errc::biasNotSupported,
		 "the controller of the line of handle 0x7 cannot set that bias"},
		{QK_GPIO_WATCH_EDGES, ENOMEM, Errc::moduleFailure,
		 "the module ran out of memory for the edge watch of handle 0x7"},
		{QK_GPIO_BIAS_SET, EFAULT, Errc::moduleFailure,
		 "the module could not copy the record of the bias change of "
		 "handle 0x7"},
		{QK_GPIO_WATCH_EDGES, EPERM, Errc::unknownCommand,
		 "the module does not know the edge watch command: it is older "
		 "than this library"},
	};
	for (const auto &c : cases) {
		const auto refusal = qkgpio::detail::edgeRefusal(
			c.command, handle, c.error, c.lineIsInput);
		ASSERT_TRUE(refusal.has_value()) << c.error;
		EXPECT_EQ(refusal->code, c.code) << c.error;
		EXPECT_EQ(refusal->explanation, c.explanation);
	}
	// These give no refusal, which leaves them to be reported as failures of the system, as the
	// Device test expects of ENOTTY.
	for (const int error : {ENOTTY, EIO, EBADF})
		EXPECT_FALSE(qkgpio::detail::edgeRefusal(QK_GPIO_WATCH_EDGES,
							 handle, error))
			<< error;
}

} // namespace
