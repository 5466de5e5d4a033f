// SPDX-License-Identifier: MIT
// Edge watches on claimed inputs of the board's test group (GPIO4): real
// interrupts through gpiolib, raised by the board's controller in hard
// interrupt context (nested threaded in its sleeping mode). The records a
// reader gets, the losses of a full queue, each edge of a fast train as an
// interrupt of its own, the debounce in hardware and in software, the end
// of a watch with its claim, the rules on a watched line and bias.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "qkgpio/base/unique_fd.hpp"
#include "support/board_gpio.hpp"
#include "support/board_test.hpp"
#include "support/board_traits.hpp"
#include "support/text.hpp"

namespace board {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// GPIO4_0..7 debounce in hardware and take a bias, GPIO4_8..15 take a bias
// only, GPIO4_16..23 have no interrupt; the others have neither feature.
constexpr qkgpio::Pin debouncedPin{4, 3};
constexpr qkgpio::Pin biasPin{4, 10};
constexpr qkgpio::Pin noIrqPin{4, 20};
constexpr qkgpio::Pin plainPin{4, 28};

constexpr std::uint32_t globalLine(qkgpio::Pin pin)
{
	return pin.group * 32 + pin.num;
}

// Long enough for an edge the board raises "a moment" after a write to
// have come, on every flavour: only a failing case waits for it all.
constexpr int patienceMs = 3000;

std::uint64_t monotonicNs()
{
	timespec now{};
	clock_gettime(CLOCK_MONOTONIC, &now);
	return std::uint64_t(now.tv_sec) * 1000000000u + now.tv_nsec;
}

class EdgeWatch : public BoardTest {
protected:
	void TearDown() override
	{
		for (std::uint32_t line : driven_)
			BoardGpio::undrive(line);
		BoardTest::TearDown();
	}

	// A claim of @pin made an input: an earlier case may have left the
	// line an output.
	std::uint32_t claimInput(qkgpio::Pin pin)
	{
		driven_.push_back(globalLine(pin));
		const std::uint32_t handle = claim(pin, "button");
		EXPECT_EQ(setDirection(handle, 0), 0);
		return handle;
	}

	GpioWatchRequest request(std::uint32_t handle,
				 std::uint32_t flags = QK_GPIO_WATCH_BOTH,
				 std::uint32_t debounceUs = 0,
				 std::uint32_t queueSize = 16)
	{
		GpioWatchRequest req{};
		req.handle = handle;
		req.flags = flags;
		req.debounce_us = debounceUs;
		req.queue_size = queueSize;
		return req;
	}

	// QK_GPIO_WATCH_EDGES: the descriptor, or -errno.
	long watch(GpioWatchRequest &req)
	{
		return device_.ioctl(QK_GPIO_WATCH_EDGES, &req);
	}

	qkgpio::base::UniqueFd watchOk(GpioWatchRequest req)
	{
		const long fd = watch(req);
		EXPECT_GE(fd, 0) << "errno " << -fd;
		return qkgpio::base::UniqueFd(static_cast<int>(fd));
	}

	// The poll events of @fd within @timeoutMs.
	static short pollFor(int fd, int timeoutMs)
	{
		pollfd p{fd, POLLIN, 0};
		return ::poll(&p, 1, timeoutMs) > 0 ? p.revents : 0;
	}

	// The records that come within @waitMs each, until @count are read.
	static std::vector<GpioEdgeEvent> readEvents(int fd, std::size_t count,
						     int waitMs = patienceMs)
	{
		std::vector<GpioEdgeEvent> events;
		while (events.size() < count && pollFor(fd, waitMs)) {
			GpioEdgeEvent buf[64];
			const ssize_t got = ::read(fd, buf, sizeof(buf));
			if (got <= 0)
				break;
			events.insert(events.end(), buf,
				      buf + got / sizeof(GpioEdgeEvent));
		}
		return events;
	}

	// Everything queued now, without waiting.
	static std::vector<GpioEdgeEvent> drain(int fd)
	{
		return readEvents(fd, SIZE_MAX, 0);
	}

	std::vector<std::uint32_t> driven_;
};

TEST_F(EdgeWatch, AReaderGetsEachEdgeStampedAndNumbered)
{
	const std::uint32_t handle = claimInput(plainPin);
	GpioWatchRequest req = request(handle);
	const long fd = watch(req);
	ASSERT_GE(fd, 0) << "errno " << -fd;
	qkgpio::base::UniqueFd owned(static_cast<int>(fd));
	EXPECT_EQ(req.fd, fd);
	EXPECT_EQ(req.debounce, std::uint32_t{QK_GPIO_DEBOUNCE_NONE});
	EXPECT_EQ(pollFor(owned.get(), 0), 0);

	const std::uint64_t before = monotonicNs();
	BoardGpio::pull(globalLine(plainPin), 1);
	const auto rise = readEvents(owned.get(), 1);
	BoardGpio::pull(globalLine(plainPin), 0);
	const auto fall = readEvents(owned.get(), 1);
	const std::uint64_t after = monotonicNs();

	ASSERT_THAT(rise, SizeIs(1));
	ASSERT_THAT(fall, SizeIs(1));
	EXPECT_EQ(rise[0].kind, std::uint32_t{QK_GPIO_EVENT_RISING});
	EXPECT_EQ(fall[0].kind, std::uint32_t{QK_GPIO_EVENT_FALLING});
	EXPECT_EQ(rise[0].seqno, 1u);
	EXPECT_EQ(fall[0].seqno, 2u);
	EXPECT_EQ(rise[0].line_seqno, 1u);
	EXPECT_EQ(fall[0].line_seqno, 2u);
	EXPECT_EQ(rise[0].handle, handle);
	EXPECT_EQ(rise[0].reserved[0] | rise[0].reserved[1], 0u);
	EXPECT_GE(rise[0].timestamp_ns, before);
	EXPECT_LT(rise[0].timestamp_ns, fall[0].timestamp_ns);
	EXPECT_LE(fall[0].timestamp_ns, after);
	GpioEdgeEvent small[1];
	EXPECT_EQ(::read(owned.get(), small, sizeof(small) - 1), -1);
	EXPECT_EQ(errno, EINVAL);
	EXPECT_THAT(kernelLines(), IsEmpty());
}

// The numbers a watch had reached before a train: its records so far, and
// the line's edges so far.
struct Reached {
	std::uint32_t seqno = 0;
	std::uint32_t lineSeqno = 0;
};

Reached reached(const std::vector<GpioEdgeEvent> &events)
{
	if (events.empty())
		return {};
	return {events.back().seqno, events.back().line_seqno};
}

TEST_F(EdgeWatch, AFullQueueKeepsTheNewestAndTheGapCountsTheLoss)
{
	const std::uint32_t handle = claimInput(plainPin);
	auto small = watchOk(request(handle, QK_GPIO_WATCH_BOTH, 0, 4));
	auto rises = watchOk(request(handle, QK_GPIO_WATCH_RISING, 0, 64));
	// An edge an earlier case left latched on the masked line comes at
	// the unmask, when the first watch requests the interrupt.
	std::this_thread::sleep_for(100ms);
	const Reached smallBefore = reached(drain(small.get()));
	const Reached risesBefore = reached(drain(rises.get()));
	const std::uint32_t lineBefore =
		std::max(smallBefore.lineSeqno, risesBefore.lineSeqno);

	// 20 edges a millisecond apart: every one of them an interrupt.
	BoardGpio::train(globalLine(plainPin), 20,
			 std::chrono::milliseconds(1));
	const auto risen = readEvents(rises.get(), 10);
	std::this_thread::sleep_for(50ms);

	ASSERT_THAT(risen, SizeIs(10));
	for (std::uint32_t i = 0; i < 10; i++) {
		EXPECT_EQ(risen[i].kind, std::uint32_t{QK_GPIO_EVENT_RISING});
		EXPECT_EQ(risen[i].seqno, risesBefore.seqno + i + 1);
		EXPECT_EQ(risen[i].line_seqno, lineBefore + 2 * i + 1);
	}
	const auto kept = drain(small.get());
	ASSERT_THAT(kept, SizeIs(4));
	for (std::uint32_t i = 0; i < 4; i++) {
		EXPECT_EQ(kept[i].seqno, smallBefore.seqno + 17 + i);
		EXPECT_EQ(kept[i].line_seqno, lineBefore + 17 + i);
	}
	EXPECT_EQ(kept[3].kind, std::uint32_t{QK_GPIO_EVENT_FALLING});
}

// A train whose edges come 10 us apart, closer than one bus transfer of
// the controller that sleeps: each edge is an interrupt of its own, a hard
// one or, on the controller that sleeps, a nested one that it queued with
// the level the edge left, so the watch reads every one in order, rising
// and falling in turn, with no gap.
TEST_F(EdgeWatch, EachEdgeOfAFastTrainIsAnInterruptOfItsOwn)
{
	if (preemptRt() && !controllerSleeps())
		GTEST_SKIP() << "on PREEMPT_RT the handler's thread reads the "
				"level, and the edges that come while it runs "
				"are one interrupt (IRQF_ONESHOT)";
	constexpr std::uint32_t edges = 40;
	const std::uint32_t handle = claimInput(plainPin);
	auto fd = watchOk(request(handle, QK_GPIO_WATCH_BOTH, 0, 64));
	// An edge an earlier case left latched comes at the unmask.
	std::this_thread::sleep_for(100ms);
	const Reached before = reached(drain(fd.get()));
	const int levelBefore = BoardGpio::line(globalLine(plainPin)).level;

	BoardGpio::train(globalLine(plainPin), edges,
			 std::chrono::microseconds(10));
	const auto events = readEvents(fd.get(), edges);

	ASSERT_THAT(events, SizeIs(edges));
	for (std::uint32_t i = 0; i < edges; i++) {
		const bool rising = (levelBefore == 0) == (i % 2 == 0);
		const std::uint32_t kind = rising ? QK_GPIO_EVENT_RISING :
						    QK_GPIO_EVENT_FALLING;
		EXPECT_EQ(events[i].kind, kind) << "edge " << i;
		EXPECT_EQ(events[i].seqno, before.seqno + i + 1) << "edge " << i;
		EXPECT_EQ(events[i].line_seqno, before.lineSeqno + i + 1)
			<< "edge " << i;
		if (i) {
			EXPECT_GT(events[i].timestamp_ns,
				  events[i - 1].timestamp_ns)
				<< "edge " << i;
		}
	}
}

struct DebounceCase {
	const char *name;
	qkgpio::Pin pin;
	std::uint32_t expected;
};

class WatchDebounce : public EdgeWatch,
		 public ::testing::WithParamInterface<DebounceCase> {};

// A pulse shorter than the period is no edge; a level that held is one.
TEST_P(WatchDebounce, OnlyALevelThatHeldForThePeriodIsAnEdge)
{
	const std::uint32_t line = globalLine(GetParam().pin);
	const std::uint32_t handle = claimInput(GetParam().pin);
	GpioWatchRequest req = request(handle, QK_GPIO_WATCH_BOTH, 50000);
	const long fd = watch(req);
	ASSERT_GE(fd, 0) << "errno " << -fd;
	qkgpio::base::UniqueFd owned(static_cast<int>(fd));
	EXPECT_EQ(req.debounce, GetParam().expected);

	BoardGpio::pull(line, 1);
	BoardGpio::pull(line, 0);
	std::this_thread::sleep_for(200ms);
	EXPECT_THAT(drain(owned.get()), IsEmpty());
	BoardGpio::pull(line, 1);
	const auto events = readEvents(owned.get(), 1);
	std::this_thread::sleep_for(200ms);

	ASSERT_THAT(events, SizeIs(1));
	EXPECT_EQ(events[0].kind, std::uint32_t{QK_GPIO_EVENT_RISING});
	EXPECT_THAT(drain(owned.get()), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
	Board, WatchDebounce,
	::testing::Values(
		DebounceCase{"InHardware", debouncedPin,
			     QK_GPIO_DEBOUNCE_HARDWARE},
		DebounceCase{"InSoftware", biasPin, QK_GPIO_DEBOUNCE_SOFTWARE}),
	[](const auto &info) { return std::string(info.param.name); });

struct EndCase {
	const char *name;
	void (*end)(qkgpio::Device &device, std::uint32_t handle);
};

class WatchClaimEnd : public EdgeWatch,
		 public ::testing::WithParamInterface<EndCase> {};

TEST_P(WatchClaimEnd, TheWatchReadsALastRecordThenEndOfFileAndHangsUp)
{
	const std::uint32_t handle = claimInput(plainPin);
	auto fd = watchOk(request(handle));

	GetParam().end(device_, handle);

	const auto events = readEvents(fd.get(), 1);
	ASSERT_THAT(events, SizeIs(1));
	EXPECT_EQ(events[0].kind, std::uint32_t{QK_GPIO_EVENT_CLAIM_ENDED});
	EXPECT_EQ(events[0].seqno, 1u);
	EXPECT_EQ(events[0].handle, handle);
	GpioEdgeEvent next{};
	EXPECT_EQ(::read(fd.get(), &next, sizeof(next)), 0);
	EXPECT_TRUE(pollFor(fd.get(), 0) & POLLHUP);
	EXPECT_THAT(kernelLines(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
	Board, WatchClaimEnd,
	::testing::Values(
		EndCase{"Cancel",
			[](qkgpio::Device &device, std::uint32_t handle) {
				EXPECT_EQ(device.ioctl(QK_GPIO_CANCEL_REQUEST,
						       &handle),
					  0);
			}},
		EndCase{"Clear",
			[](qkgpio::Device &device, std::uint32_t) {
				device.clear();
			}}),
	[](const auto &info) { return std::string(info.param.name); });

TEST_F(EdgeWatch, RefusalsGiveTheirErrnoAndOneLine)
{
	const std::uint32_t noIrq = claimInput(noIrqPin);
	const std::uint32_t output = claimInput(plainPin);
	ASSERT_EQ(setDirection(output, 0x0001), 0);

	GpioWatchRequest req = request(noIrq);
	EXPECT_EQ(watch(req), -ENXIO);
	req = request(output);
	EXPECT_EQ(watch(req), -EBUSY);
	req = request(output, QK_GPIO_WATCH_NONBLOCK);
	EXPECT_EQ(watch(req), -EINVAL);
	req = request(output ^ 0x5a5a0000u);
	EXPECT_EQ(watch(req), -ENOENT);
	EXPECT_THAT(
		kernelLines(),
		ElementsAre(
			"at GpioWatch_open() gpiod_to_irq() Failed: GPIO4_20, res: -6!",
			"at GpioWatch_open(), Dir is OUT: GPIO4_28 <WARNING>!",
			format("at GpioWatch_open() Bad Request, handle: 0x%X, flags: 0x4, debounce_us: 0, queue_size: 16!",
			       output),
			format("at GpioWatch_open() Gpio is not Occupied, handle: 0x%X!",
			       output ^ 0x5a5a0000u)));
}

TEST_F(EdgeWatch, AWatchedLineStaysAnInput)
{
	const std::uint32_t handle = claimInput(plainPin);
	auto fd = watchOk(request(handle));

	EXPECT_EQ(setDirection(handle, 0x0101), -EPERM);
	GpioValueInfo info{handle, 1};
	EXPECT_EQ(device_.ioctl(QK_GPIO_WRITE, &info), -EPERM);
	EXPECT_FALSE(BoardGpio::line(globalLine(plainPin)).output);
	EXPECT_THAT(kernelLines(),
		    ElementsAre("at QkGpioApi_setDirection(), Line is watched: GPIO4_28 <WARNING>!",
				"at QkGpioApi_write(), Dir is IN: GPIO4_28 <WARNING>!"));
	fd.reset();
	EXPECT_EQ(setDirection(handle, 0x0101), 0);
}

TEST_F(EdgeWatch, BiasPullsAnUndrivenLineOrIsNotSupported)
{
	const std::uint32_t pulled = claimInput(biasPin);
	const std::uint32_t plain = claimInput(plainPin);
	GpioValueInfo info{pulled, QK_GPIO_BIAS_PULL_UP};

	ASSERT_EQ(device_.ioctl(QK_GPIO_BIAS_SET, &info), 0);
	EXPECT_EQ(BoardGpio::line(globalLine(biasPin)).level, 1);
	info.value = QK_GPIO_BIAS_PULL_DOWN;
	ASSERT_EQ(device_.ioctl(QK_GPIO_BIAS_SET, &info), 0);
	EXPECT_EQ(BoardGpio::line(globalLine(biasPin)).level, 0);

	info = GpioValueInfo{plain, QK_GPIO_BIAS_PULL_UP};
	EXPECT_EQ(device_.ioctl(QK_GPIO_BIAS_SET, &info), -EOPNOTSUPP);
	EXPECT_EQ(BoardGpio::line(globalLine(plainPin)).level, 0);
	EXPECT_THAT(kernelLines(),
		    ElementsAre("at GpioWatch_setBias() gpiod_set_config() Failed: GPIO4_28, res: -95!"));
}

} // namespace
} // namespace board
