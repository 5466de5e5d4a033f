// SPDX-License-Identifier: GPL-2.0
/* Requesting a line: the claim, reuse, and what each failure leaves behind. */
#include "sim_test.h"

#include "qkgpio/test/out_of_range_pins.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qktest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Checks what a request for a line does and what it leaves behind. The tests pass a request record
// to QkGpioApi_request() against the simulated kernel k, then compare the pin-mux calls, the GPIO
// library calls, the log and the registry of claims. A request goes through pin-mux claim, pin
// mapping, line, record and handle in that order, and the parameterized suites stop it at
// successive stages to see what was undone. The handle word often starts as a marker value, which
// must survive a failure.
class Request : public SimTest {};

TEST_F(Request, FirstRequestClaimsPinLineAndRecord)
{
	k.tasks.setCurrent("audiod", 77, 70);
	const u32 older = claim(0, 0, "older");
	GpioRequestInfo info = requestInfo(3, 13, "audio", 0x1, 0xDEADBEEF);

	ASSERT_EQ(QkGpioApi_request(&info, 0), 0);

	const auto claims = k.demux.requests();
	ASSERT_THAT(claims, SizeIs(2));
	EXPECT_EQ(claims[1].pinName(), "GPIO3_B5");
	EXPECT_EQ(claims[1].ownerName(), "audio");
	EXPECT_EQ(claims[1].ctrlMask(), 0x1u);
	EXPECT_EQ(claims[1].isKernel, 0);

	const auto requests = k.gpio.calls(qksim::GpioCall::request);
	ASSERT_THAT(requests, SizeIs(2));
	EXPECT_EQ(requests[1].line, 109u);
	EXPECT_EQ(requests[1].label, moduleLabel);
	EXPECT_EQ(requests[1].result, 0);

	EXPECT_NE(info.handle, 0xDEADBEEFu);
	EXPECT_NE(info.handle, 0u);
	EXPECT_NE(info.handle, older);
	GpioRequestNode *node = record(info.handle);
	ASSERT_NE(node, nullptr);
	EXPECT_EQ(node->claim.tgid, 70);
	EXPECT_EQ(node->claim.pid, 77);
	EXPECT_STREQ(node->claim.process, "audiod");
	EXPECT_EQ(node->claim.isKernel, 0);
	EXPECT_EQ(busyCount(node), 0);
	// The record must already hold the new handle: info was updated by the call, and a copy still
	// carrying 0xDEADBEEF would differ here.
	EXPECT_EQ(std::memcmp(&node->claim.req, &info, sizeof(info)), 0);

	EXPECT_THAT(log(), IsEmpty());
	EXPECT_EQ(k.heap.liveCount(), 2u);
	EXPECT_THAT(registryDump(),
		    ElementsAre(dumpLine("GpioRequestMgr_destroy()",
					 { 3, 13, "audio", 0x1, info.handle,
					   "audiod", 70, 77 }),
				dumpLine("GpioRequestMgr_destroy()",
					 { 0, 0, "older", 0, older, "audiod",
					   70, 77 })));
}

// The same pin and the same owner name in another case get the standing handle. The pin-mux call
// is still made, with the new name, mask and caller kind, but the line is not requested again and
// nothing more is allocated. The record keeps the first caller's details, so the dump shows mask
// 0x1 and audiod, not 0x2 and player.
TEST_F(Request, SamePinAndOwnerReuseTheStandingClaim)
{
	k.tasks.setCurrent("audiod", 77, 70);
	const u32 first = claim(3, 13, "audio", 0, 0x1);
	k.tasks.setCurrent("player", 90, 91);
	GpioRequestInfo again = requestInfo(3, 13, "AUDIO", 0x2);

	ASSERT_EQ(QkGpioApi_request(&again, 1), 0);

	EXPECT_EQ(again.handle, first);
	const auto claims = k.demux.requests();
	ASSERT_THAT(claims, SizeIs(2));
	EXPECT_EQ(claims[1].ownerName(), "AUDIO");
	EXPECT_EQ(claims[1].ctrlMask(), 0x2u);
	EXPECT_EQ(claims[1].isKernel, 1);
	EXPECT_THAT(k.gpio.calls(qksim::GpioCall::request), SizeIs(1));
	EXPECT_THAT(k.heap.allocations(), SizeIs(1));
	EXPECT_EQ(record(first)->claim.isKernel, 0);
	EXPECT_THAT(log(), IsEmpty());
	EXPECT_THAT(registryDump(),
		    ElementsAre(dumpLine("GpioRequestMgr_destroy()",
					 { 3, 13, "audio", 0x1, first,
					   "audiod", 70, 77 })));
}

TEST_F(Request, AnotherOwnerOfTheSamePinIsRefusedByTheLine)
{
	const u32 audio = claim(3, 13, "audio", 0, 0x1);
	GpioRequestInfo radio = requestInfo(3, 13, "radio", 0x4, 0x5555);

	EXPECT_EQ(QkGpioApi_request(&radio, 0), -1);

	EXPECT_THAT(log(),
		    ElementsAre("@GpioRequestMgr_find(), Conflict, Gpio3_13, "
				"OwnerName(Old vs New):audio vs radio\n",
				dumpLine("GpioRequestMgr_find()",
					 { 3, 13, "audio", 0x1, audio }),
				"at QkGpioApi_request() gpio_request() Failed: "
				"GPIO3_13, res: -16!\n"));
	EXPECT_EQ(radio.handle, 0x5555u);
	EXPECT_THAT(k.demux.requests(), SizeIs(2));
	// The refused request's pin-mux claim is not given back, as a release here would concern a pin
	// that audio still holds.
	EXPECT_THAT(k.demux.cancels(), IsEmpty());
	EXPECT_EQ(k.gpio.line(109).holder, moduleLabel);
	EXPECT_EQ(k.heap.liveCount(), 1u);
	EXPECT_NE(record(audio), nullptr);
}

class RequestDemuxRefusal : public SimTest,
			    public ::testing::WithParamInterface<int> {};

// Positive answers count as refusals just like negative ones, so a check for values below 0 would
// not be enough.
TEST_P(RequestDemuxRefusal, EndsTheRequestBeforeAnythingElse)
{
	k.demux.answerRequests(GetParam());
	GpioRequestInfo info = requestInfo(3, 13, "sixteen-chars-xy", 0, 0xDEADBEEF);

	EXPECT_EQ(QkGpioApi_request(&info, 0), -1);

	EXPECT_THAT(log(), ElementsAre("at QkGpioApi_request() GpioDemux_demux() "
				       "Failed: GPIO3_13!\n"));
	EXPECT_EQ(info.handle, 0xDEADBEEFu);
	// The owner fills all 16 bytes and leaves no room for a terminator. Byte 15, the final y, is
	// overwritten even though the request ends at the pin-mux call.
	EXPECT_EQ(info.aOwnerName[15], '\0');
	EXPECT_THAT(k.gpio.calls(), IsEmpty());
	EXPECT_THAT(k.heap.allocations(), IsEmpty());
	EXPECT_THAT(registryDump(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Answers, RequestDemuxRefusal,
			 ::testing::Values(1, -1, -16, 0x7FFFFFFF),
			 [](const auto &info) {
				 // A gtest name cannot contain a minus sign, so -16 becomes Minus16 and 1 becomes
				 // Plus1.
				 return (info.param < 0 ? "Minus" : "Plus") +
					std::to_string(std::abs(info.param));
			 });

using qkgpio::test::OutOfRangePin;

class RequestOutOfRange : public SimTest,
			  public ::testing::WithParamInterface<OutOfRangePin> {};

/* The pin is claimed from QkDemux first, and that claim stays. */
TEST_P(RequestOutOfRange, ClaimsThePinThenFailsAtTheMapping)
{
	const OutOfRangePin pin = GetParam();
	GpioRequestInfo info = requestInfo(pin.group, pin.num, "audio", 0, 7);

	EXPECT_EQ(QkGpioApi_request(&info, 0), -1);

	EXPECT_THAT(log(), ElementsAre(pin.line));
	const auto claims = k.demux.requests();
	ASSERT_THAT(claims, SizeIs(1));
	EXPECT_EQ(claims[0].pinName(), pin.demuxPin);
	// Sequence numbers are comparable across the simulated services, so this shows the pin-mux
	// claim coming before the mapping's log line.
	EXPECT_LT(claims[0].context.seq, k.log.entries()[0].context.seq);
	EXPECT_THAT(k.demux.cancels(), IsEmpty());
	EXPECT_THAT(k.gpio.calls(), IsEmpty());
	EXPECT_EQ(info.handle, 7u);
	EXPECT_THAT(registryDump(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Pins, RequestOutOfRange,
			 ::testing::ValuesIn(qkgpio::test::outOfRangePins),
			 namedTestName<OutOfRangePin>);

struct LineRefusal {
	const char *name;
	bool heldElsewhere;
	int error;
	int res;
};

class RequestLineRefused : public SimTest,
			   public ::testing::WithParamInterface<LineRefusal> {};

TEST_P(RequestLineRefused, LogsTheLibraryResult)
{
	const LineRefusal refusal = GetParam();
	if (refusal.heldElsewhere)
		k.gpio.claimElsewhere(109, "other-driver");
	else
		k.gpio.fail(qksim::GpioCall::request, refusal.error);
	GpioRequestInfo info = requestInfo(3, 13, "audio", 0, 9);

	// The caller gets -1 whatever the library answered, -ENOMEM included, and the library's number
	// shows up in the log. When the module's own record or handle cannot be allocated the result
	// is -12 instead, as RequestWithoutMemory expects.
	EXPECT_EQ(QkGpioApi_request(&info, 0), -1);

	EXPECT_THAT(log(), ElementsAre(strprintf("at QkGpioApi_request() "
						 "gpio_request() Failed: "
						 "GPIO3_13, res: %d!\n",
						 refusal.res)));
	EXPECT_EQ(info.handle, 9u);
	EXPECT_THAT(k.demux.requests(), SizeIs(1));
	// Among these refusals, only -ENOMEM leads to a pin-mux release, since it does not mean that
	// someone else holds the line. After -EBUSY the pin has another user, whose pin function a
	// release could disturb.
	if (refusal.error == -ENOMEM) {
		const auto released = k.demux.cancels();
		ASSERT_THAT(released, SizeIs(1)) << "memory: nobody's line";
		EXPECT_EQ(released[0].bytes, k.demux.requests()[0].bytes);
	} else {
		EXPECT_THAT(k.demux.cancels(), IsEmpty());
	}
	EXPECT_THAT(k.heap.allocations(), IsEmpty());
	EXPECT_THAT(k.gpio.calls(qksim::GpioCall::free), IsEmpty());
	EXPECT_THAT(registryDump(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
	Refusals, RequestLineRefused,
	::testing::Values(LineRefusal{ "HeldElsewhere", true, 0, -EBUSY },
			  LineRefusal{ "IoError", false, -EIO, -EIO },
			  LineRefusal{ "NoMemory", false, -ENOMEM, -ENOMEM },
			  LineRefusal{ "Deferred", false, -517, -517 }),
	namedTestName<LineRefusal>);

// inject arms a single failure in the simulated kernel. It is a plain function pointer, so the
// lambdas given for it must not capture anything.
struct MemoryFailure {
	const char *name;
	void (*inject)(qksim::KernelSim &k);
};

class RequestWithoutMemory : public SimTest,
			     public ::testing::WithParamInterface<MemoryFailure> {};

/*
 * Without memory for the record or for its handle, the request fails the
 * same way and gives the line and the pin-mux claim back, so the pin is
 * not lost.
 */
TEST_P(RequestWithoutMemory, GivesTheLineAndThePinClaimBack)
{
	GpioRequestInfo info = requestInfo(3, 13, "audio", 0, 0x77);
	GetParam().inject(k);

	EXPECT_EQ(QkGpioApi_request(&info, 0), -12);

	EXPECT_THAT(log(), ElementsAre("at QkGpioApi_request() kmalloc Failed: "
				       "GPIO3_13!\n"));
	EXPECT_EQ(info.handle, 0x77u);
	const auto freed = k.gpio.calls(qksim::GpioCall::free);
	ASSERT_THAT(freed, SizeIs(1));
	EXPECT_EQ(freed[0].line, 109u);
	// Memory is asked for after the line is taken, so the free follows the allocation attempt. The
	// pin-mux release comes after the free, which undoes the two claims in reverse order.
	EXPECT_GT(freed[0].context.seq, k.heap.allocations()[0].context.seq);
	EXPECT_FALSE(k.gpio.line(109).holder);
	EXPECT_THAT(k.demux.requests(), SizeIs(1));
	const auto released = k.demux.cancels();
	ASSERT_THAT(released, SizeIs(1));
	EXPECT_EQ(released[0].bytes, k.demux.requests()[0].bytes);
	EXPECT_GT(released[0].context.seq, freed[0].context.seq);
	// In the Handle case the record had already been allocated, so a live count of 0 shows that it
	// was freed too.
	EXPECT_EQ(k.heap.liveCount(), 0u);
	EXPECT_THAT(registryDump(), IsEmpty());

	// The injected failure is used up by now. The same request succeeds, which it could not do if
	// the line were still held without a record.
	EXPECT_EQ(QkGpioApi_request(&info, 0), 0);
	EXPECT_NE(record(info.handle), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
	Failures, RequestWithoutMemory,
	::testing::Values(MemoryFailure{ "Record",
					 [](qksim::KernelSim &k) {
						 k.heap.failNext();
					 } },
			  MemoryFailure{ "Handle",
					 [](qksim::KernelSim &k) {
						 k.xarrays.failNextAlloc();
					 } }),
	namedTestName<MemoryFailure>);

// Owners are compared after the cut. The 16-character name loses its final y, so a request under
// the remaining fifteen characters in capitals finds the same claim and returns its handle.
TEST_F(Request, SixteenByteOwnerIsCutToFifteenCharacters)
{
	GpioRequestInfo info = requestInfo(2, 2, "sixteen-chars-xy");

	ASSERT_EQ(QkGpioApi_request(&info, 0), 0);

	EXPECT_EQ(info.aOwnerName[15], '\0');
	EXPECT_STREQ(record(info.handle)->claim.req.aOwnerName, "sixteen-chars-x");
	GpioRequestInfo same = requestInfo(2, 2, "SIXTEEN-CHARS-X");
	ASSERT_EQ(QkGpioApi_request(&same, 0), 0);
	EXPECT_EQ(same.handle, info.handle);
	EXPECT_THAT(registryDump(),
		    ElementsAre(dumpLine("GpioRequestMgr_destroy()",
					 { 2, 2, "sixteen-chars-x", 0,
					   info.handle })));
}

// The handle is output only: two requests that come in with the same value must leave with
// different handles, each leading to a record.
TEST_F(Request, HandleWordOnInputIsIgnored)
{
	GpioRequestInfo first = requestInfo(0, 5, "a", 0, 0xFFFFFFFF);
	GpioRequestInfo second = requestInfo(0, 6, "a", 0, 0xFFFFFFFF);

	ASSERT_EQ(QkGpioApi_request(&first, 0), 0);
	ASSERT_EQ(QkGpioApi_request(&second, 0), 0);

	EXPECT_NE(first.handle, 0xFFFFFFFFu);
	EXPECT_NE(second.handle, first.handle);
	EXPECT_NE(record(first.handle), nullptr);
	EXPECT_NE(record(second.handle), nullptr);
}

} // namespace
} // namespace qktest

namespace qktest {
namespace {

/*
 * Owner and task names come from callers: in the log their control bytes
 * are escaped, so a name cannot forge a line. QkDemux gets the raw bytes.
 */
/*
 * Caller text reaches the log with every byte outside ' '..'~', and the
 * backslash, written \xHH: a name cannot end a line, drive a terminal or
 * pass for another name. QkDemux gets the bytes as they are.
 */
TEST_F(Request, CallerNamesAreEscapedInTheLog)
{
	k.tasks.setCurrent("evil\nproc", 5, 5);
	const u32 standing = claim(3, 13, "audio");
	k.log.clear();

	GpioRequestInfo forged = requestInfo(3, 13, "x\ny\x1b");
	EXPECT_EQ(QkGpioApi_request(&forged, 0), -1);
	// This owner is a literal backslash followed by x0a, not a newline. Its backslash is logged as
	// \x5c, giving \x5cx0a, which stays distinct from the \x0a of the real newline above.
	GpioRequestInfo lookalike = requestInfo(3, 13, "\\x0a \xe9");
	EXPECT_EQ(QkGpioApi_request(&lookalike, 0), -1);
	// The setter makes a request of its own, so it meets the same conflict and then adds its own
	// line, with the owner escaped in the same way.
	EXPECT_EQ(QkGpioApi_setHigh("a\nb", 3, 13, 0), -1);

	DumpedClaim dumped{ 3, 13, "audio", 0, standing };
	dumped.process = "evil\\x0aproc";
	dumped.tgid = dumped.pid = 5;
	const std::string conflict = "@GpioRequestMgr_find(), Conflict, Gpio3_13, "
				     "OwnerName(Old vs New):audio vs ";
	const std::string refused = "at QkGpioApi_request() gpio_request() "
				    "Failed: GPIO3_13, res: -16!\n";
	EXPECT_THAT(log(),
		    ElementsAre(conflict + "x\\x0ay\\x1b\n",
				dumpLine("GpioRequestMgr_find()", dumped), refused,
				conflict + "\\x5cx0a \\xe9\n",
				dumpLine("GpioRequestMgr_find()", dumped), refused,
				conflict + "a\\x0ab\n",
				dumpLine("GpioRequestMgr_find()", dumped), refused,
				"pOwner: a\\x0ab, @QkComm_Gpio_setHigh() "
				"QkGpioApi_request() Failed: GPIO3_13.\n"));
	const auto claims = k.demux.requests();
	// One standing claim and three refused requests, since the pin-mux is asked before the line
	// refuses.
	ASSERT_THAT(claims, SizeIs(4));
	EXPECT_EQ(claims[1].ownerName(), "x\ny\x1b");
	EXPECT_EQ(claims[2].ownerName(), "\\x0a \xe9");
}

} // namespace
} // namespace qktest
