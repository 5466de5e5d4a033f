// SPDX-License-Identifier: GPL-2.0
/* The control device's command set: copies in and back, and dispatch. */
#include "sim_test.h"

#include "qkgpio/test/copy_faults.hpp"
#include "qkgpio/test/direction_values.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace qktest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

using qksim::GpioCall;
using qksim::UserAccess;
using qksim::UserCopy;

class Ioctl : public SimTest {
protected:
	// The handler gets a null file, so these tests also rely on the commands working without
	// per-open state.
	long ioctl(unsigned int cmd, std::uintptr_t arg)
	{
		return qk_gpio_ioctl(nullptr, cmd, arg);
	}

	template <typename T>
	std::uintptr_t userRecord(const T &value,
				  UserAccess access = UserAccess::readWrite)
	{
		// The mapping is exactly as long as the record, so a command that copies more than
		// sizeof(T) comes up short instead of passing unnoticed.
		const std::uintptr_t address = k.user.map(sizeof(T));

		// The contents go in before the access is narrowed, which lets a readOnly record start
		// with known bytes: the copy in succeeds and the copy back fails.
		k.user.store(address, value);
		k.user.protect(address, sizeof(T), access);
		return address;
	}

	// Keeps only the copies towards user space. A command's copy in is expected even when it fails
	// later, so the plain list could not show that nothing was written back.
	std::vector<UserCopy> copiesBack() const
	{
		std::vector<UserCopy> back;

		for (const auto &copy : k.user.copies())
			if (copy.direction == UserCopy::Direction::toUser)
				back.push_back(copy);
		return back;
	}
};

TEST_F(Ioctl, RequestCopiesTheRecordBackWithTheHandle)
{
	// The owner name has 16 characters and fills its field with no room for a terminator, and
	// 0xAAAA is a stale handle that the command has to replace.
	const GpioRequestInfo given = requestInfo(3, 13, "sixteen-chars-xy", 0x3, 0xAAAA);
	const std::uintptr_t arg = userRecord(given);

	ASSERT_EQ(ioctl(QK_GPIO_REQUEST, arg), 0);

	const auto back = k.user.load<GpioRequestInfo>(arg);
	EXPECT_NE(back.handle, 0xAAAAu);
	EXPECT_NE(record(back.handle), nullptr);
	GpioRequestInfo expected = given;
	expected.handle = back.handle;
	// The last name byte comes back as a terminator, so the final "y" is lost. With that and the
	// new handle put in, the whole record must match, which also proves that the other fields
	// return unchanged.
	expected.aOwnerName[15] = '\0';
	EXPECT_EQ(std::memcmp(&back, &expected, sizeof(back)), 0);
	// A claim made through the device is marked as not from the kernel; QK_GPIO_CLEAR later
	// depends on that mark.
	EXPECT_EQ(k.demux.requests().at(0).isKernel, 0);
	const auto copies = k.user.copies();
	ASSERT_THAT(copies, SizeIs(2));
	EXPECT_EQ(copies[0].length, 32u);
	EXPECT_EQ(copies[1].direction, UserCopy::Direction::toUser);
	EXPECT_EQ(copies[1].length, 32u);
	EXPECT_THAT(log(), IsEmpty());
}

TEST_F(Ioctl, RequestOfAStandingClaimReturnsItsHandle)
{
	const u32 standing = claim(3, 13, "audio");
	// The same line and owner in another letter case count as the same claim, so the standing
	// handle is returned and not an error.
	const std::uintptr_t arg = userRecord(requestInfo(3, 13, "AUDIO"));

	ASSERT_EQ(ioctl(QK_GPIO_REQUEST, arg), 0);

	EXPECT_EQ(k.user.load<GpioRequestInfo>(arg).handle, standing);
}

// One way for a request to fail: arrange prepares the simulator before the call, and result is
// what the ioctl must then return.
struct RequestFailure {
	const char *name;
	void (*arrange)(qksim::KernelSim &);
	long result;
};

class IoctlRequestFails : public Ioctl,
			  public ::testing::WithParamInterface<RequestFailure> {};

TEST_P(IoctlRequestFails, PassesTheResultThroughAndWritesNothing)
{
	const RequestFailure failure = GetParam();
	failure.arrange(k);
	const GpioRequestInfo given = requestInfo(3, 13, "sixteen-chars-xy", 0, 0xAAAA);
	const std::uintptr_t arg = userRecord(given);

	EXPECT_EQ(ioctl(QK_GPIO_REQUEST, arg), failure.result);

	const auto back = k.user.load<GpioRequestInfo>(arg);
	// Comparing all bytes also covers the name, which is still unterminated here: on failure not
	// even the terminator reaches the caller's record.
	EXPECT_EQ(std::memcmp(&back, &given, sizeof(back)), 0);
	EXPECT_THAT(copiesBack(), IsEmpty());
}

// The -12 is -ENOMEM and must arrive as it is, while a refusing demux and a line held by someone
// else both give -1. A handler that turned every failure into -1 would fail the third case.
INSTANTIATE_TEST_SUITE_P(
	Failures, IoctlRequestFails,
	::testing::Values(
		RequestFailure{ "DemuxRefuses",
				[](qksim::KernelSim &k) { k.demux.answerRequests(1); }, -1 },
		RequestFailure{ "LineTaken",
				[](qksim::KernelSim &k) { k.gpio.claimElsewhere(109, "other"); },
				-1 },
		RequestFailure{ "OutOfMemory",
				[](qksim::KernelSim &k) { k.heap.failNext(); }, -12 }),
	[](const auto &info) { return std::string(info.param.name); });

TEST_F(Ioctl, RequestCopyBackFailureKeepsTheClaim)
{
	const GpioRequestInfo given = requestInfo(3, 13, "audio", 0x1, 0xAAAA);
	// A read-only record lets the copy in and the request succeed, so only the last step fails.
	const std::uintptr_t arg = userRecord(given, UserAccess::readOnly);

	EXPECT_EQ(ioctl(QK_GPIO_REQUEST, arg), -1);

	EXPECT_THAT(log(), ElementsAre(qkgpio::test::copyBackLine(QK_GPIO_REQUEST)));
	EXPECT_EQ(k.user.load<GpioRequestInfo>(arg).handle, 0xAAAAu);
	// The claim outlives the failed copy back although the caller never learns its handle: the
	// line keeps its holder and the registry one record.
	EXPECT_EQ(k.gpio.line(109).holder, moduleLabel);
	EXPECT_THAT(registryDump(), SizeIs(1));
}

using qkgpio::test::CopyIn;

class IoctlCopyIn : public Ioctl,
		    public ::testing::WithParamInterface<CopyIn> {};

/* One byte short, or no memory at all: the text, -1, the operation not called. */
TEST_P(IoctlCopyIn, ShortCopyFailsBeforeTheOperation)
{
	const CopyIn command = GetParam();
	const u32 handle = claim(3, 13, "audio");
	// With a live output claim, a command that ran in spite of the short copy would find a usable
	// line and leave a trace in the checks below.
	makeOutput(handle, 0);
	const auto callsBefore = k.gpio.calls().size();
	const std::uintptr_t shortRecord = k.user.map(command.size - 1);
	// At most three of the handle's four bytes are stored, even for a longer record. As
	// copy_from_user fills the rest with zeros, a small handle on a little-endian host could still
	// come out whole, so ignoring the short count would reach the live claim.
	k.user.poke(shortRecord, &handle, std::min<std::size_t>(3, command.size - 1));

	for (std::uintptr_t arg : { shortRecord, k.user.unmappedAddress() }) {
		k.log.clear();
		EXPECT_EQ(ioctl(command.code, arg), -1);
		EXPECT_THAT(log(), ElementsAre(command.line));
	}

	EXPECT_EQ(k.gpio.calls().size(), callsBefore);
	// The single demux request and the single live block belong to the claim made above, not to
	// the command under test.
	EXPECT_THAT(k.demux.requests(), SizeIs(1));
	EXPECT_THAT(k.clock.delays(), IsEmpty());
	EXPECT_THAT(copiesBack(), IsEmpty());
	EXPECT_EQ(k.heap.liveCount(), 1u);
	EXPECT_EQ(k.gpio.line(109).level(), 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, IoctlCopyIn, ::testing::ValuesIn(qkgpio::test::copyIns),
			 namedTestName<CopyIn>);

// One query and its answer. handleFor turns the live handle into the one to send, since the live
// one is known only once the test has made its claim.
struct QueryCase {
	const char *name;
	unsigned int code;
	u32 (*handleFor)(u32 live);
	void (*arrange)(qksim::KernelSim &, u32 handle);
	long result;
};

class IoctlQuery : public Ioctl,
		   public ::testing::WithParamInterface<QueryCase> {};

/* The result goes back in value, the handle as given, and is the ioctl's result. */
TEST_P(IoctlQuery, CopiesTheResultBack)
{
	const QueryCase query = GetParam();
	const u32 live = claim(3, 13, "audio");
	query.arrange(k, live);
	const u32 handle = query.handleFor(live);
	// The 0xDEAD start value matches no expected result, so a missing copy back cannot pass for an
	// answer.
	const std::uintptr_t arg = userRecord(GpioValueInfo{ handle, 0xDEAD });

	EXPECT_EQ(ioctl(query.code, arg), query.result);

	const auto back = k.user.load<GpioValueInfo>(arg);
	EXPECT_EQ(back.handle, handle);
	// Failures are written back too: an unknown handle puts 2 in the record, unlike a failed
	// request, which leaves its record alone.
	EXPECT_EQ(back.value, static_cast<u32>(query.result));
}

u32 liveHandle(u32 live)
{
	return live;
}

u32 unknownHandle(u32)
{
	return 0x5A5A;
}

// Makes the claimed line an output at the given level. The simulator argument is unused and only
// matches the callers' shape.
void outputAt(qksim::KernelSim &, u32 handle, int level)
{
	QkGpioApi_setDirection(handle, 1, level);
}

// 0 and 1 are real answers for both queries, so failure has its own value, 2, whether the handle
// is unknown or the library reports -EIO.
INSTANTIATE_TEST_SUITE_P(
	Queries, IoctlQuery,
	::testing::Values(
		QueryCase{ "DirectionOfOutput", QK_GPIO_DIRECTION_GET, liveHandle,
			   [](qksim::KernelSim &k, u32 h) { outputAt(k, h, 0); }, 1 },
		QueryCase{ "DirectionOfInput", QK_GPIO_DIRECTION_GET, liveHandle,
			   [](qksim::KernelSim &, u32) {}, 0 },
		QueryCase{ "DirectionOfUnknown", QK_GPIO_DIRECTION_GET, unknownHandle,
			   [](qksim::KernelSim &, u32) {}, 2 },
		QueryCase{ "ReadHigh", QK_GPIO_READ, liveHandle,
			   [](qksim::KernelSim &k, u32 h) { outputAt(k, h, 1); }, 1 },
		QueryCase{ "ReadLow", QK_GPIO_READ, liveHandle,
			   [](qksim::KernelSim &k, u32 h) { outputAt(k, h, 0); }, 0 },
		QueryCase{ "ReadUnknown", QK_GPIO_READ, unknownHandle,
			   [](qksim::KernelSim &, u32) {}, 2 },
		QueryCase{ "ReadFailed", QK_GPIO_READ, liveHandle,
			   [](qksim::KernelSim &k, u32) {
				   k.gpio.fail(GpioCall::getRawValue, -EIO);
			   }, 2 }),
	[](const auto &info) { return std::string(info.param.name); });

TEST_F(Ioctl, ReadOfAnUnknownHandleLogsItsLine)
{
	const std::uintptr_t arg = userRecord(GpioValueInfo{ 0x5A5A, 0 });

	EXPECT_EQ(ioctl(QK_GPIO_READ, arg), 2);

	EXPECT_THAT(log(), ElementsAre("at QkGpioApi_read() Gpio is not Occupied "
				       "<Error>, handle: 0x5A5A!\n"));
}

// A query command together with the library call that proves its operation ran.
struct CopyBackCase {
	const char *name;
	unsigned int code;
	GpioCall operation;
};

class IoctlCopyBack : public Ioctl,
		      public ::testing::WithParamInterface<CopyBackCase> {};

/* The operation runs, then the copy back fails and that is the result. */
TEST_P(IoctlCopyBack, FailureAfterTheOperationGivesMinusOne)
{
	const CopyBackCase command = GetParam();
	const u32 handle = claim(3, 13, "audio");
	const std::uintptr_t arg =
		userRecord(GpioValueInfo{ handle, 7 }, UserAccess::readOnly);

	EXPECT_EQ(ioctl(command.code, arg), -1);

	EXPECT_THAT(log(), ElementsAre(qkgpio::test::copyBackLine(command.code)));
	// The operation ran exactly once, so -1 here tells of the copy back alone; the record still
	// holds the 7 it was given.
	EXPECT_THAT(k.gpio.calls(command.operation), SizeIs(1));
	EXPECT_EQ(k.user.load<GpioValueInfo>(arg).value, 7u);
}

INSTANTIATE_TEST_SUITE_P(
	Commands, IoctlCopyBack,
	::testing::Values(
		CopyBackCase{ "DirectionGet", QK_GPIO_DIRECTION_GET, GpioCall::getDirection },
		CopyBackCase{ "Read", QK_GPIO_READ, GpioCall::getRawValue }),
	[](const auto &info) { return std::string(info.param.name); });

TEST_F(Ioctl, GroupCommandsAreRefusedAndCopyNothingBack)
{
	const u32 handle = claim(3, 13, "audio");
	const std::uintptr_t arg = userRecord(GpioValueInfo{ handle, 7 });

	EXPECT_EQ(ioctl(QK_GPIO_GROUP_READ, arg), -1);
	EXPECT_EQ(ioctl(QK_GPIO_GROUP_WRITE, arg), -1);

	EXPECT_THAT(log(), ElementsAre("@QkGpioApi_readGroup(), gpiolib mode "
				       "not support ReadGroup\n",
				       "@QkGpioApi_writeGroup(), gpiolib mode "
				       "not support WriteGroup\n"));
	EXPECT_THAT(copiesBack(), IsEmpty());
	// The 7 survives because a refused group command returns without a copy back, even though the
	// record is writable.
	EXPECT_EQ(k.user.load<GpioValueInfo>(arg).value, 7u);
}

using qkgpio::test::DirectionValue;

class IoctlDirectionSet : public Ioctl,
			  public ::testing::WithParamInterface<DirectionValue> {};

/* Byte 4 of the record is the direction, byte 5 the level; the rest is ignored. */
TEST_P(IoctlDirectionSet, DecodesTheValueBytes)
{
	const DirectionValue given = GetParam();
	const u32 handle = claim(3, 13, "audio");
	// The line starts at the opposite level, so an output case passes only if the command really
	// changes it.
	makeOutput(handle, !given.level);
	// On a little-endian host a value of 0x0100 puts 0 in byte 4 and 1 in byte 5, which asks for
	// an input with level 1.
	const std::uintptr_t arg = userRecord(GpioValueInfo{ handle, given.value });

	EXPECT_EQ(ioctl(QK_GPIO_DIRECTION_SET, arg), 0);

	EXPECT_EQ(k.gpio.line(109).output, given.output);
	if (given.output) {
		const auto last = k.gpio.calls(GpioCall::directionOutputRaw).back();
		// The library must get the level byte as sent, not reduced to 0 or 1; the line's own level
		// is checked separately. For an input there is no output call to look at.
		EXPECT_EQ(last.argument, qkgpio::test::levelByte(given.value));
		EXPECT_EQ(k.gpio.line(109).level(), given.level);
	}
	EXPECT_THAT(copiesBack(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Values, IoctlDirectionSet,
			 ::testing::ValuesIn(qkgpio::test::directionValues),
			 namedTestName<DirectionValue>);

TEST_F(Ioctl, WriteDrivesTheLevelAndPassesTheResult)
{
	const u32 handle = claim(3, 13, "audio");

	// A fresh claim is an input, so the first write is refused and logs the single line expected
	// below; the same record succeeds once the line is an output.
	EXPECT_EQ(ioctl(QK_GPIO_WRITE, userRecord(GpioValueInfo{ handle, 1 })), -1);
	makeOutput(handle, 0);
	EXPECT_EQ(ioctl(QK_GPIO_WRITE, userRecord(GpioValueInfo{ handle, 1 })), 0);

	EXPECT_EQ(k.gpio.line(109).level(), 1);
	EXPECT_THAT(log(), ElementsAre("at QkGpioApi_write(), Dir is IN: "
				       "GPIO3_13 <WARNING>!\n"));
}

TEST_F(Ioctl, CancelReadsOnlyTheFourByteHandle)
{
	const u32 handle = claim(3, 13, "audio");
	// Only four bytes are mapped, so reading a longer record would show as a short copy and fail
	// the command.
	const std::uintptr_t arg = k.user.map(4);
	k.user.store(arg, handle);

	EXPECT_EQ(ioctl(QK_GPIO_CANCEL_REQUEST, arg), 0);

	const auto copies = k.user.copies();
	ASSERT_THAT(copies, SizeIs(1));
	EXPECT_EQ(copies[0].length, 4u);
	EXPECT_EQ(copies[0].notCopied, 0u);
	EXPECT_EQ(GpioClaim_get(handle), nullptr);
	// The handle is dead after the first cancel, so repeating the command fails.
	EXPECT_EQ(ioctl(QK_GPIO_CANCEL_REQUEST, arg), -1);
}

TEST_F(Ioctl, AmplifierCountSevenSendsFour)
{
	const u32 handle = claim(3, 13, "amp");
	makeOutput(handle, 0);
	const auto before = k.gpio.events(109).size();

	// A count of 7 is accepted with result 0, but the train it starts is no longer than four
	// pulses.
	EXPECT_EQ(ioctl(QK_GPIO_WRITE_AUDIO_AMPLIFIER,
			userRecord(GpioValueInfo{ handle, 7 })), 0);

	const auto events = k.gpio.events(109);
	int rising = 0;
	// Starts one past the first new event, so each pair compared lies within the train. Each step
	// from low to high adds one: low, high, low, high counts 2.
	for (auto i = before + 1; i < events.size(); i++)
		rising += !events[i - 1].level && events[i].level;
	EXPECT_EQ(rising, 4);
}

TEST_F(Ioctl, PrintAndClearNeverTouchTheArgument)
{
	const u32 device = claim(0, 1, "dev", 0);
	const u32 kernel = claim(0, 2, "drv", 1);
	const std::uintptr_t nowhere = k.user.unmappedAddress();

	EXPECT_EQ(ioctl(QK_GPIO_PRINT, nowhere), 0);
	// The kernel claim was made second and is printed first; the order of the lines is part of the
	// check.
	EXPECT_THAT(log(), ElementsAre(dumpLine("GpioRequestMgr_destroy()",
						{ 0, 2, "drv", 0, kernel }),
				       dumpLine("GpioRequestMgr_destroy()",
						{ 0, 1, "dev", 0, device })));

	EXPECT_EQ(ioctl(QK_GPIO_CLEAR, nowhere), 0);
	EXPECT_EQ(GpioClaim_get(device), nullptr);
	// Clearing drops the claim made with 0 as its last argument and spares the one made with 1, so
	// a device user cannot release a kernel driver's line.
	EXPECT_NE(record(kernel), nullptr);
	EXPECT_THAT(k.user.copies(), IsEmpty());
}

class IoctlUnrecognised : public Ioctl,
			  public ::testing::WithParamInterface<unsigned int> {};

/* Whole-code comparison: a known number with another size or direction is unknown. */
TEST_P(IoctlUnrecognised, FailsSilently)
{
	// The argument is a valid, writable request record, so the failure can come only from the code
	// itself. No copy at all may happen, which shows that the code is checked before the argument
	// is read.
	const std::uintptr_t arg = userRecord(requestInfo(3, 13, "audio"));

	EXPECT_EQ(ioctl(GetParam(), arg), -1);

	EXPECT_THAT(log(), IsEmpty());
	EXPECT_THAT(k.user.copies(), IsEmpty());
	EXPECT_THAT(k.demux.calls(), IsEmpty());
	EXPECT_THAT(k.gpio.calls(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Codes, IoctlUnrecognised,
			 ::testing::Values(0xC0204701u, 0x40204700u, 0x40084701u,
					   0x80084705u, 0x00004701u, 0x40044703u,
					   0x4008470Cu, 0x40204601u, 0x0u,
					   0xFFFFFFFFu),
			 hexTestName);

} // namespace
} // namespace qktest
