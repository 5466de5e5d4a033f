// SPDX-License-Identifier: GPL-2.0
/* Operations on a claimed line: read, set and get the direction, write. */
#include "sim_test.h"

#include "qkgpio/test/direction_values.hpp"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

namespace qktest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

using qksim::GpioCall;

class LineOps : public SimTest {
protected:
	// The base set-up comes first because claim() needs a ready simulator. The new claim is an
	// input until a test changes it.
	void SetUp() override
	{
		SimTest::SetUp();
		handle = claim(3, 13, "audio");
	}

	u32 handle = 0;
};

// One operation with its failure result and a printf format for its log line; the format takes the
// handle, so one entry serves any unknown handle.
struct Operation {
	const char *name;
	std::function<int(u32)> call;
	int failure;
	const char *notOccupied;
};

// Queries fail with 2, since 0 and 1 are answers, and commands fail with -1. The amplifier entry
// expects the text of QkGpioApi_write(), and just one line for a count of 2: the train stops at
// its first failed write.
const Operation operations[] = {
	{ "Read", [](u32 h) { return QkGpioApi_read(h); }, 2,
	  "at QkGpioApi_read() Gpio is not Occupied <Error>, handle: 0x%X!\n" },
	{ "SetDirection", [](u32 h) { return QkGpioApi_setDirection(h, 1, 1); },
	  -1,
	  "at QkGpioApi_setDirection() Gpio is not Occupied <Error>, handle: 0x%X!\n" },
	{ "GetDirection", [](u32 h) { return QkGpioApi_getDirection(h); }, 2,
	  "at QkGpioApi_getDirection() Gpio is not Occupied, handle: 0x%X!\n" },
	{ "Write", [](u32 h) { return QkGpioApi_write(h, 1); }, -1,
	  "at QkGpioApi_write() Gpio is not Occupied <Error>, handle: 0x%X!\n" },
	{ "AudioAmplifier",
	  [](u32 h) { return QkGpioApi_writeAudioAmplifier(h, 2); }, -1,
	  "at QkGpioApi_write() Gpio is not Occupied <Error>, handle: 0x%X!\n" },
};

// Test names may hold only letters, digits and underscores, which the table's names keep to.
std::string operationName(const ::testing::TestParamInfo<Operation> &info)
{
	return info.param.name;
}

class LineOpsUnknownHandle : public LineOps,
			     public ::testing::WithParamInterface<Operation> {};

/* Handle 0, one never given and one cancelled: no record, no hold changed. */
TEST_P(LineOpsUnknownHandle, LogsNotOccupiedAndFails)
{
	const Operation &op = GetParam();
	const u32 cancelled = claim(0, 0, "gone");
	ASSERT_EQ(QkGpioApi_cancelRequest(cancelled), 0);
	// This hold on the live claim makes its busy count 1, so a failing call that touched the wrong
	// record would move it. It must be put back at the end.
	GpioRequestNode *bystander = GpioClaim_get(handle);
	// Taken after the extra claim and its cancel, so library calls made by those two are not
	// blamed on the operation.
	const auto callsBefore = k.gpio.calls().size();

	for (u32 unknown : { 0u, 0x5A5A5A5Au, cancelled }) {
		// Each pass must log exactly one line of its own, so the text of the previous handle is
		// dropped first.
		k.log.clear();
		EXPECT_EQ(op.call(unknown), op.failure);
		EXPECT_THAT(log(), ElementsAre(strprintf(op.notOccupied, unknown)));
	}

	EXPECT_EQ(busyCount(bystander), 1);
	EXPECT_EQ(k.gpio.calls().size(), callsBefore);
	EXPECT_THAT(k.clock.delays(), IsEmpty());
	GpioClaim_put(bystander);
}

INSTANTIATE_TEST_SUITE_P(Operations, LineOpsUnknownHandle,
			 ::testing::ValuesIn(operations), operationName);

TEST_F(LineOps, ReadGivesTheRawLevel)
{
	makeOutput(handle, 1);
	EXPECT_EQ(QkGpioApi_read(handle), 1);
	makeOutput(handle, 0);
	EXPECT_EQ(QkGpioApi_read(handle), 0);

	// From here the level comes from outside the line instead of from its output, and read must
	// follow it in both directions.
	ASSERT_EQ(QkGpioApi_setDirection(handle, 0, 0), 0);
	k.gpio.setInputLevel(109, 1);
	EXPECT_EQ(QkGpioApi_read(handle), 1);
	k.gpio.setInputLevel(109, 0);
	EXPECT_EQ(QkGpioApi_read(handle), 0);
	EXPECT_THAT(log(), IsEmpty());
}

/* A failed raw read is reported as a failure, not as a high line. */
TEST_F(LineOps, ReadReportsAFailedRawRead)
{
	k.gpio.fail(GpioCall::getRawValue, -EIO);

	EXPECT_EQ(QkGpioApi_read(handle), 2);

	EXPECT_THAT(log(), ElementsAre("at QkGpioApi_read() gpiod_get_raw_value() "
				       "Failed: GPIO3_13, res: -5!\n"));
	// The early return on failure must not keep a hold; a leaked one would leave 1 here.
	EXPECT_EQ(busyCount(record(handle)), 0);
}

// Here level is the raw argument for the library and lineLevel the 0 or 1 the line must then show,
// so the two may differ.
struct DirectionCase {
	const char *name;
	int dir;
	int level;
	bool output;
	int lineLevel;
};

/* The device's direction values, as the device passes their bytes. */
std::vector<DirectionCase> directionCases()
{
	std::vector<DirectionCase> cases;

	// Taking the bytes from the device's own table keeps this suite and the ioctl suite on the
	// same cases.
	for (const qkgpio::test::DirectionValue &v : qkgpio::test::directionValues)
		cases.push_back({ v.name, qkgpio::test::directionByte(v.value),
				  qkgpio::test::levelByte(v.value), v.output, v.level });
	/* A kernel caller may pass any int: a negative one is an output too. */
	cases.push_back({ "AnyNonZeroIsOutput", -1, 0, true, 0 });
	return cases;
}

class LineOpsSetDirection : public LineOps,
			    public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(LineOpsSetDirection, MapsTheDirectionAndPassesTheLevelRaw)
{
	const DirectionCase given = GetParam();
	const auto before = k.gpio.calls().size();

	EXPECT_EQ(QkGpioApi_setDirection(handle, given.dir, given.level), 0);

	// One copy is kept so that both iterators below belong to the same vector; taking them from
	// two calls could mix two copies.
	const auto all = k.gpio.calls();
	const std::vector<qksim::GpioCallRecord> calls(all.begin() + before, all.end());
	// A direction change is a single library call: direction and level go together, with no
	// separate write that could let the line show a wrong level in between.
	ASSERT_THAT(calls, SizeIs(1));
	EXPECT_EQ(calls[0].call, given.output ? GpioCall::directionOutputRaw
					      : GpioCall::directionInput);
	EXPECT_EQ(calls[0].line, 109u);
	if (given.output) {
		EXPECT_EQ(calls[0].argument, given.level);
	}
	EXPECT_EQ(k.gpio.line(109).output, given.output);
	EXPECT_EQ(k.gpio.line(109).level(), given.lineLevel);
	// Any non-zero direction reads back as plain 1, so the -1 case gives 1 and not -1.
	EXPECT_EQ(QkGpioApi_getDirection(handle), given.output ? 1 : 0);
	EXPECT_THAT(log(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Directions, LineOpsSetDirection,
			 ::testing::ValuesIn(directionCases()),
			 namedTestName<DirectionCase>);

// A library call made to fail, the direction that leads to it, and the log line with the error
// number in it.
struct LibraryRefusal {
	const char *name;
	int dir;
	GpioCall call;
	int error;
	const char *line;
};

class LineOpsSetDirectionRefused
	: public LineOps,
	  public ::testing::WithParamInterface<LibraryRefusal> {};

/* A refused change is reported, not taken for success. */
TEST_P(LineOpsSetDirectionRefused, FailsWithOneLine)
{
	const LibraryRefusal refusal = GetParam();
	k.gpio.fail(refusal.call, refusal.error);

	EXPECT_EQ(QkGpioApi_setDirection(handle, refusal.dir, 1), -1);

	EXPECT_THAT(log(), ElementsAre(refusal.line));
	// The claim starts as an input, so a refused output must leave it one; for the refused input
	// nothing changes either.
	EXPECT_FALSE(k.gpio.line(109).output);
	EXPECT_EQ(busyCount(record(handle)), 0);
}

// The log shows the library's own error, -5 for -EIO and -22 for -EINVAL, while the caller gets -1
// for both.
INSTANTIATE_TEST_SUITE_P(
	Refusals, LineOpsSetDirectionRefused,
	::testing::Values(
		LibraryRefusal{ "Output", 1, GpioCall::directionOutputRaw, -EIO,
				"at QkGpioApi_setDirection() gpiod_direction_output_raw() "
				"Failed: GPIO3_13, res: -5!\n" },
		LibraryRefusal{ "Input", 0, GpioCall::directionInput, -EINVAL,
				"at QkGpioApi_setDirection() gpiod_direction_input() "
				"Failed: GPIO3_13, res: -22!\n" }),
	[](const auto &info) { return std::string(info.param.name); });

/*
 * A failed direction query is a failure, and write refuses as for an
 * input, with the query's line alone: the direction is not known.
 */
TEST_F(LineOps, FailedDirectionQueryFailsAndWriteRefuses)
{
	makeOutput(handle, 0);
	k.gpio.fail(GpioCall::getDirection, -EIO);
	const std::string failed = "at QkGpioApi_getDirection() gpiod_get_direction() "
				   "Failed: GPIO3_13, res: -5!\n";

	EXPECT_EQ(QkGpioApi_getDirection(handle), 2);
	EXPECT_THAT(log(), ElementsAre(failed));

	k.log.clear();
	EXPECT_EQ(QkGpioApi_write(handle, 1), -1);
	EXPECT_THAT(log(), ElementsAre(failed));
	EXPECT_THAT(k.gpio.calls(GpioCall::setRawValue), IsEmpty());
	EXPECT_EQ(k.gpio.line(109).level(), 0);
	EXPECT_EQ(busyCount(record(handle)), 0);
}

TEST_F(LineOps, WriteRefusesAnInputLine)
{
	// The level 1 has no effect together with direction 0, which is why the line is still low at
	// the end.
	ASSERT_EQ(QkGpioApi_setDirection(handle, 0, 1), 0);

	EXPECT_EQ(QkGpioApi_write(handle, 1), -1);

	EXPECT_THAT(log(), ElementsAre("at QkGpioApi_write(), Dir is IN: "
				       "GPIO3_13 <WARNING>!\n"));
	EXPECT_THAT(k.gpio.calls(GpioCall::setRawValue), IsEmpty());
	EXPECT_EQ(k.gpio.line(109).level(), 0);
}

TEST_F(LineOps, WriteDrivesAnOutputWithTheLevelUnchanged)
{
	makeOutput(handle, 0);

	EXPECT_EQ(QkGpioApi_write(handle, 2), 0);
	EXPECT_EQ(k.gpio.line(109).level(), 1);
	EXPECT_EQ(QkGpioApi_write(handle, 0), 0);
	EXPECT_EQ(k.gpio.line(109).level(), 0);
	// The 0 in between brings the line low again, so the high level after -1 comes from this write
	// and not from the earlier 2.
	EXPECT_EQ(QkGpioApi_write(handle, -1), 0);
	EXPECT_EQ(k.gpio.line(109).level(), 1);

	const auto sets = k.gpio.calls(GpioCall::setRawValue);
	ASSERT_THAT(sets, SizeIs(3));
	// The library sees 2, 0 and -1 as given; turning non-zero into high is left to it.
	EXPECT_EQ(sets[0].argument, 2);
	EXPECT_EQ(sets[1].argument, 0);
	EXPECT_EQ(sets[2].argument, -1);
	EXPECT_THAT(log(), IsEmpty());
}

// One path through an operation: arrange may be empty when the fresh input claim already suits the
// case.
struct HoldCase {
	const char *name;
	std::function<void(qksim::KernelSim &, u32)> arrange;
	std::function<int(u32)> call;
	int result;
};

// Pairs a success with a failure for most operations, since an early return is where a hold is
// easily lost. The results also confirm that the intended path was taken, such as -1 for a write
// on an input.
const HoldCase holdCases[] = {
	{ "ReadOk", {}, [](u32 h) { return QkGpioApi_read(h); }, 0 },
	{ "ReadFailed",
	  [](qksim::KernelSim &k, u32) { k.gpio.fail(GpioCall::getRawValue, -EIO); },
	  [](u32 h) { return QkGpioApi_read(h); }, 2 },
	{ "SetDirectionOk", {}, [](u32 h) { return QkGpioApi_setDirection(h, 1, 0); }, 0 },
	{ "SetDirectionFailed",
	  [](qksim::KernelSim &k, u32) { k.gpio.fail(GpioCall::directionInput, -EIO); },
	  [](u32 h) { return QkGpioApi_setDirection(h, 0, 0); }, -1 },
	{ "GetDirectionOk", {}, [](u32 h) { return QkGpioApi_getDirection(h); }, 0 },
	{ "GetDirectionFailed",
	  [](qksim::KernelSim &k, u32) { k.gpio.fail(GpioCall::getDirection, -EIO); },
	  [](u32 h) { return QkGpioApi_getDirection(h); }, 2 },
	{ "WriteOk",
	  [](qksim::KernelSim &, u32 h) { QkGpioApi_setDirection(h, 1, 0); },
	  [](u32 h) { return QkGpioApi_write(h, 1); }, 0 },
	{ "WriteOnInput", {}, [](u32 h) { return QkGpioApi_write(h, 1); }, -1 },
	{ "TrainOk",
	  [](qksim::KernelSim &, u32 h) { QkGpioApi_setDirection(h, 1, 0); },
	  [](u32 h) { return QkGpioApi_writeAudioAmplifier(h, 3); }, 0 },
	{ "TrainOnInput", {}, [](u32 h) { return QkGpioApi_writeAudioAmplifier(h, 3); }, -1 },
	{ "Cancel", {}, [](u32 h) { return QkGpioApi_cancelRequest(h); }, 0 },
};

class LineOpsHold : public LineOps,
		    public ::testing::WithParamInterface<HoldCase> {};

/* With a hold of its own kept by another caller, every path gives its hold back. */
TEST_P(LineOpsHold, BusyCountAfterEqualsBefore)
{
	const HoldCase &given = GetParam();
	// An empty std::function throws when called, hence the test.
	if (given.arrange)
		given.arrange(k, handle);
	GpioRequestNode *node = GpioClaim_get(handle);
	ASSERT_NE(node, nullptr);

	EXPECT_EQ(given.call(handle), given.result);

	// Read through the kept pointer, which also works after Cancel: the hold taken above keeps the
	// record from being unlinked until the put below.
	EXPECT_EQ(busyCount(node), 1);
	GpioClaim_put(node);
}

INSTANTIATE_TEST_SUITE_P(Paths, LineOpsHold, ::testing::ValuesIn(holdCases),
			 [](const auto &info) { return std::string(info.param.name); });

struct Controller {
	const char *name;
	bool canSleep;
};

// Does not build on LineOps, whose set-up would claim the line before the test could choose the
// kind of controller.
class LineOpsOnController : public SimTest,
			    public ::testing::WithParamInterface<Controller> {};

/*
 * Read, and write with its direction check, use the claim inside one RCU
 * read section and hold nothing on a controller that does not sleep; on
 * one that may sleep, they hold the claim and check, drive and read the
 * line outside RCU with the _cansleep calls. Either way through the
 * descriptor kept since the request.
 */
TEST_P(LineOpsOnController, ReadAndWriteHoldOnlyWhatMaySleep)
{
	const bool canSleep = GetParam().canSleep;
	k.gpio.setCanSleep(canSleep);
	const u32 handle = claim(3, 13, "audio");
	makeOutput(handle, 0);
	GpioRequestNode *node = record(handle);
	struct Seen {
		int busy = -1;
		bool inRcu = false;
	};
	Seen duringQuery, duringSet, duringRead;
	const auto seen = [&](Seen &what) {
		return [&, node](unsigned int) {
			what = { busyCount(node), k.rcu.inReadSection() };
		};
	};
	k.gpio.onCall(GpioCall::getDirection, seen(duringQuery));
	k.gpio.onCall(GpioCall::setRawValue, seen(duringSet));
	k.gpio.onCall(GpioCall::getRawValue, seen(duringRead));
	const auto journalBefore = k.journal.entries().size();

	ASSERT_EQ(QkGpioApi_write(handle, 1), 0);
	ASSERT_EQ(QkGpioApi_read(handle), 1);

	for (const Seen &during : { duringQuery, duringSet, duringRead }) {
		EXPECT_EQ(during.busy, canSleep ? 1 : 0);
		EXPECT_EQ(during.inRcu, !canSleep);
	}
	EXPECT_EQ(k.gpio.calls(GpioCall::setRawValue).back().cansleep, canSleep);
	EXPECT_EQ(k.gpio.calls(GpioCall::getRawValue).back().cansleep, canSleep);
	EXPECT_EQ(busyCount(node), 0);
	const auto entries = k.journal.entries();
	EXPECT_EQ(std::count_if(entries.begin() + journalBefore, entries.end(),
				[](const qksim::JournalEntry &entry) {
					return entry.service ==
					       qksim::Service::gpio_to_desc;
				}),
		  0);
}

INSTANTIATE_TEST_SUITE_P(Controllers, LineOpsOnController,
			 ::testing::Values(Controller{ "NeverSleeps", false },
					   Controller{ "MaySleep", true }),
			 namedTestName<Controller>);

/* A claim on a controller that sleeps, as one behind a bus does. */
class SleepingLine : public SimTest {
protected:
	void SetUp() override
	{
		SimTest::SetUp();
		k.gpio.setCanSleep(true);
		handle = claim(3, 13, "audio");
		node = record(handle);
	}

	u32 handle = 0;
	GpioRequestNode *node = nullptr;
};

struct SleepingCase {
	const char *name;
	/* The line before the call: an output at this level, or -1 for an input. */
	int before;
	std::optional<GpioCall> failing;
	std::function<int(u32)> call;
	int result;
	/* What the operation asks of the controller, in order. */
	std::vector<GpioCall> calls;
	std::vector<std::string> log;
	bool output;
	int level;
};

const SleepingCase sleepingCases[] = {
	{ "Read", 1, {}, [](u32 h) { return QkGpioApi_read(h); }, 1,
	  { GpioCall::getRawValue }, {}, true, 1 },
	{ "ReadFailed", 1, GpioCall::getRawValue,
	  [](u32 h) { return QkGpioApi_read(h); }, 2, { GpioCall::getRawValue },
	  { "at QkGpioApi_read() gpiod_get_raw_value() Failed: GPIO3_13, res: -5!\n" },
	  true, 1 },
	{ "Write", 0, {}, [](u32 h) { return QkGpioApi_write(h, 1); }, 0,
	  { GpioCall::getDirection, GpioCall::setRawValue }, {}, true, 1 },
	{ "WriteOnInput", -1, {}, [](u32 h) { return QkGpioApi_write(h, 1); }, -1,
	  { GpioCall::getDirection },
	  { "at QkGpioApi_write(), Dir is IN: GPIO3_13 <WARNING>!\n" }, false, 0 },
	{ "SetOutput", -1, {}, [](u32 h) { return QkGpioApi_setDirection(h, 1, 1); },
	  0, { GpioCall::directionOutputRaw }, {}, true, 1 },
	{ "SetInput", 1, {}, [](u32 h) { return QkGpioApi_setDirection(h, 0, 0); },
	  0, { GpioCall::directionInput }, {}, false, 0 },
	{ "GetDirection", 0, {}, [](u32 h) { return QkGpioApi_getDirection(h); },
	  1, { GpioCall::getDirection }, {}, true, 0 },
};

class SleepingLineOps : public SleepingLine,
			public ::testing::WithParamInterface<SleepingCase> {};

/*
 * Each operation holds the claim while the controller sleeps, outside any
 * RCU read section and with interrupts enabled, and reads and drives the
 * line with the _cansleep calls. The simulated gpiolib fails the test on
 * a plain value call, and on a sleep inside a read section.
 */
TEST_P(SleepingLineOps, HoldTheClaimAndSleepOutsideRcu)
{
	const SleepingCase &given = GetParam();
	if (given.before < 0)
		ASSERT_EQ(QkGpioApi_setDirection(handle, 0, 0), 0);
	else
		makeOutput(handle, given.before);
	if (given.failing)
		k.gpio.fail(*given.failing, -EIO);
	std::vector<int> holds;
	for (GpioCall call : given.calls)
		k.gpio.onCall(call, [&](unsigned int) {
			holds.push_back(busyCount(node));
		});
	const auto callsBefore = k.gpio.calls().size();
	const auto delaysBefore = k.clock.delays().size();

	EXPECT_EQ(given.call(handle), given.result);

	const auto all = k.gpio.calls();
	std::vector<GpioCall> made;
	for (auto call = all.begin() + callsBefore; call != all.end(); ++call) {
		made.push_back(call->call);
		EXPECT_FALSE(call->context.inRcu);
		EXPECT_FALSE(call->context.irqsMasked);
		if (call->call == GpioCall::getRawValue ||
		    call->call == GpioCall::setRawValue) {
			EXPECT_TRUE(call->cansleep);
		}
	}
	EXPECT_EQ(made, given.calls);
	EXPECT_THAT(holds, ::testing::Each(1));
	const auto delays = k.clock.delays();
	ASSERT_THAT(delays, SizeIs(delaysBefore + given.calls.size()));
	for (auto delay = delays.begin() + delaysBefore; delay != delays.end();
	     ++delay) {
		EXPECT_EQ(delay->kind, qksim::DelayKind::busTransfer);
		EXPECT_FALSE(delay->context.inRcu);
		EXPECT_FALSE(delay->context.irqsMasked);
	}
	EXPECT_EQ(log(), given.log);
	EXPECT_EQ(k.gpio.line(109).output, given.output);
	EXPECT_EQ(k.gpio.line(109).level(), given.level);
	EXPECT_EQ(busyCount(node), 0);
}

INSTANTIATE_TEST_SUITE_P(Operations, SleepingLineOps,
			 ::testing::ValuesIn(sleepingCases),
			 namedTestName<SleepingCase>);

/*
 * A cancel while the controller sleeps in a read ends the claim, but the
 * read's hold keeps the line requested and the pin-mux claim standing
 * until the read is over; only then is the line given back.
 */
TEST_F(SleepingLine, CancelDuringAReadGivesTheLineBackOnlyAfterIt)
{
	makeOutput(handle, 1);
	int cancelled = -2;
	std::optional<qksim::LineState> during;
	std::size_t releasesDuring = 0;
	k.clock.onNextSleep([&] {
		/* A cancel here would wait for this very reader forever. */
		ASSERT_FALSE(k.rcu.inReadSection())
			<< "the controller sleeps inside a read section";
		cancelled = QkGpioApi_cancelRequest(handle);
		during = k.gpio.line(109);
		releasesDuring = k.demux.cancels().size();
	});

	EXPECT_EQ(QkGpioApi_read(handle), 1);

	EXPECT_EQ(cancelled, 0);
	ASSERT_TRUE(during);
	EXPECT_EQ(during->holder, moduleLabel);
	EXPECT_EQ(releasesDuring, 0u);
	EXPECT_THAT(log(),
		    ElementsAre("at GpioRequestMgr_delete() Failed, ReqNode is Busy.\n",
				dumpLine("GpioRequestMgr_delete()",
					 { 3, 13, "audio", 0, handle })));
	EXPECT_EQ(k.gpio.calls(GpioCall::getRawValue).back().result, 1);

	GpioClaim_flushRetires();
	EXPECT_THAT(k.gpio.requestedLines(), IsEmpty());
	EXPECT_THAT(k.demux.cancels(), SizeIs(1));
	EXPECT_EQ(QkGpioApi_read(handle), 2);
}

/* No value stands for the live claim's handle. */
class LineOpsGroup : public LineOps,
		     public ::testing::WithParamInterface<std::optional<u32>> {};

TEST_P(LineOpsGroup, GroupOperationsAreRefusedForAnyArgument)
{
	// Parameters are made before the fixture has claimed anything, so the live handle can be
	// filled in only here.
	const u32 given = GetParam().value_or(handle);
	const auto journalBefore = k.journal.entries().size();

	EXPECT_EQ(QkGpioApi_readGroup(given), -1);
	EXPECT_EQ(QkGpioApi_writeGroup(given, 0xFFFFFFFF), -1);

	EXPECT_THAT(log(), ElementsAre("@QkGpioApi_readGroup(), gpiolib mode "
				       "not support ReadGroup\n",
				       "@QkGpioApi_writeGroup(), gpiolib mode "
				       "not support WriteGroup\n"));
	/* Two log lines and no other call: no hold, no lock, no line. */
	EXPECT_EQ(k.journal.entries().size(), journalBefore + 2);
	EXPECT_EQ(busyCount(record(handle)), 0);
}

INSTANTIATE_TEST_SUITE_P(Handles, LineOpsGroup,
			 ::testing::Values(std::nullopt, 0u, 0xFFFFFFFFu),
			 [](const auto &info) {
				 // The empty value has no number to print and is named Live; 0xFFFFFFFF becomes
				 // the name 0xFFFFFFFF.
				 return info.param ? strprintf("0x%X", *info.param) :
						     std::string("Live");
			 });

/*
 * The line operations find and hold their claim without the registry
 * lock; only the drop of the last hold of a cancelled claim takes it, to
 * unlink the record.
 */
TEST_F(LineOps, TakeNoRegistryLockUnlessTheyRetireTheClaim)
{
	// Counts the spinlock entries in the whole journal, so only differences between two calls mean
	// anything.
	const auto spinLocks = [&] {
		const auto entries = k.journal.entries();
		return std::count_if(entries.begin(), entries.end(),
				     [](const auto &entry) {
					     return entry.service ==
						    qksim::Service::spin_lock;
				     });
	};
	const auto before = spinLocks();

	ASSERT_EQ(QkGpioApi_setDirection(handle, 1, 0), 0);
	EXPECT_EQ(QkGpioApi_write(handle, 1), 0);
	EXPECT_EQ(QkGpioApi_read(handle), 1);
	EXPECT_EQ(QkGpioApi_getDirection(handle), 1);
	// A failed lookup must do without the lock as well.
	EXPECT_EQ(QkGpioApi_read(0x7777), 2);
	EXPECT_EQ(spinLocks(), before);

	GpioRequestNode *held = GpioClaim_get(handle);
	ASSERT_EQ(QkGpioApi_cancelRequest(handle), 0);
	// Counted after the cancel, which may take the lock itself. The claim is cancelled but still
	// held here, so the put drops the last hold and adds exactly one lock entry.
	const auto afterCancel = spinLocks();
	GpioClaim_put(held);
	EXPECT_EQ(spinLocks(), afterCancel + 1);
}

} // namespace
} // namespace qktest
