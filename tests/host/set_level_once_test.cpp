// SPDX-License-Identifier: GPL-2.0
/* The one-shot setters: claim, drive, cancel in one call. */
#include "sim_test.h"

#include <cerrno>

namespace qktest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

using qksim::GpioCall;

struct Setter {
	const char *name;
	int (*set)(const char *pOwner, u32 group, u32 num, u32 mask);
	int level;
};

// An entry added here is put through every test of the suite.
const Setter setters[] = {
	{ "SetHigh", QkGpioApi_setHigh, 1 },
	{ "SetLow", QkGpioApi_setLow, 0 },
};

class SetLevelOnce : public SimTest,
		     public ::testing::WithParamInterface<Setter> {
protected:
	// Both setters are held to this one text, function name included. The owner is printed as the
	// caller passed it, without the cut made for the claim.
	std::string setterFailed(const char *owner, int group, int num)
	{
		return strprintf("pOwner: %s, @QkComm_Gpio_setHigh() "
				 "QkGpioApi_request() Failed: GPIO%d_%d.\n",
				 owner, group, num);
	}
};

TEST_P(SetLevelOnce, DrivesAFreePinAndLeavesNoClaim)
{
	const Setter setter = GetParam();
	// The input starts at the opposite level, 0 for SetHigh and 1 for SetLow, so the level read at
	// the end can only match if the line was really driven.
	k.gpio.setInputLevel(109, !setter.level);

	EXPECT_EQ(setter.set("amp", 3, 13, 0x9), 0);

	const auto events = k.gpio.events(109);
	ASSERT_THAT(events, SizeIs(2));
	EXPECT_EQ(events[0].call, GpioCall::directionOutputRaw);
	// The direction change already carries the wanted level, so the line does not start as an
	// output at the wrong one.
	EXPECT_EQ(events[0].argument, setter.level);
	EXPECT_EQ(events[1].call, GpioCall::setRawValue);
	EXPECT_EQ(events[1].argument, setter.level);
	EXPECT_TRUE(k.gpio.line(109).output);
	EXPECT_EQ(k.gpio.line(109).level(), setter.level);

	const auto claims = k.demux.requests();
	ASSERT_THAT(claims, SizeIs(1));
	// Number 13 is 1 * 8 + 5, hence B5.
	EXPECT_EQ(claims[0].pinName(), "GPIO3_B5");
	EXPECT_EQ(claims[0].ownerName(), "amp");
	EXPECT_EQ(claims[0].ctrlMask(), 0x9u);
	EXPECT_EQ(claims[0].isKernel, 1);
	EXPECT_THAT(k.demux.cancels(), SizeIs(1));
	EXPECT_FALSE(k.gpio.line(109).holder);
	EXPECT_EQ(k.heap.liveCount(), 0u);
	EXPECT_THAT(log(), IsEmpty());
	EXPECT_THAT(registryDump(), IsEmpty());
}

/*
 * On a controller that may sleep, the setter drives the line as on any
 * other: its direction change and its write sleep for the controller
 * outside any RCU read section, and the write is a _cansleep one.
 */
TEST_P(SetLevelOnce, DrivesALineWhoseControllerSleeps)
{
	const Setter setter = GetParam();
	k.gpio.setCanSleep(true);

	EXPECT_EQ(setter.set("amp", 3, 13, 0), 0);

	EXPECT_TRUE(k.gpio.line(109).output);
	EXPECT_EQ(k.gpio.line(109).level(), setter.level);
	const auto sets = k.gpio.calls(GpioCall::setRawValue);
	ASSERT_THAT(sets, SizeIs(1));
	EXPECT_TRUE(sets[0].cansleep);
	EXPECT_EQ(sets[0].argument, setter.level);
	const auto delays = k.clock.delays();
	// The count is exact: one more or one fewer sleeping controller access in the setter fails
	// here.
	ASSERT_THAT(delays, SizeIs(3));
	for (const qksim::Delay &delay : delays) {
		EXPECT_EQ(delay.kind, qksim::DelayKind::busTransfer);
		EXPECT_FALSE(delay.context.inRcu);
		EXPECT_FALSE(delay.context.irqsMasked);
	}
	EXPECT_FALSE(k.gpio.line(109).holder);
	EXPECT_THAT(log(), IsEmpty());
	EXPECT_THAT(registryDump(), IsEmpty());
}

TEST_P(SetLevelOnce, FailedRequestAddsTheSetterLineWithTheWholeOwner)
{
	const Setter setter = GetParam();
	// This is longer than the fifteen characters a claim keeps, so the last log line shows whether
	// the setter prints the caller's string or the shortened copy.
	const char *owner = "an-owner-of-twenty-six-chars";
	k.demux.answerRequests(-1);

	EXPECT_EQ(setter.set(owner, 3, 13, 0), -1);

	EXPECT_THAT(log(), ElementsAre("at QkGpioApi_request() GpioDemux_demux() "
				       "Failed: GPIO3_13!\n",
				       setterFailed(owner, 3, 13)));
	// The pin mux is asked before the GPIO library, so a refusal there must leave the library
	// without a single call.
	EXPECT_THAT(k.gpio.calls(), IsEmpty());
}

/* A drive that fails is reported; the claim ends all the same. */
TEST_P(SetLevelOnce, ReportsADriveThatFailedAndStillCancels)
{
	const Setter setter = GetParam();

	// The two rounds break the drive at different calls, yet both must return -1, log the error
	// and free the line.
	for (GpioCall failing : { GpioCall::directionOutputRaw,
				  GpioCall::getDirection }) {
		k.gpio.fail(failing, -EIO);
		// Without this, the second round could pass on the line logged by the first.
		k.log.clear();

		EXPECT_EQ(setter.set("amp", 3, 13, 0), -1);

		// Only the tail is matched, since both rounds share this check; -EIO shows as -5.
		EXPECT_THAT(log(), ::testing::Contains(::testing::HasSubstr(
					   "Failed: GPIO3_13, res: -5!\n")));
		EXPECT_FALSE(k.gpio.line(109).holder);
		EXPECT_THAT(registryDump(), IsEmpty());
		k.gpio.clearFailures();
	}
	// One cancel for each round.
	EXPECT_THAT(k.demux.cancels(), SizeIs(2));
	EXPECT_EQ(k.heap.liveCount(), 0u);
}

TEST_P(SetLevelOnce, OutOfRangePinFailsAfterTheMapping)
{
	const Setter setter = GetParam();

	EXPECT_EQ(setter.set("amp", 5, 0, 0), -1);

	// Only the mapping and the setter log here; QkGpioApi_request() adds no line of its own. Group
	// 5 is itself the bound that the mapping prints, so this tests the edge.
	EXPECT_THAT(log(), ElementsAre("@GpioMapNum(), Invalid Gpio5_0, must "
				       "between[5, 32].\n",
				       setterFailed("amp", 5, 0)));
	EXPECT_THAT(k.gpio.calls(), IsEmpty());
}

TEST_P(SetLevelOnce, RequestSeesFifteenCharactersOfALongOwner)
{
	const Setter setter = GetParam();

	EXPECT_EQ(setter.set("abcdefghijklmnopqrstuvwxyz", 0, 9, 0), 0);

	const auto calls = k.demux.calls();
	// One request and one cancel, both under the same shortened name, so the release names the
	// owner that claimed.
	ASSERT_THAT(calls, SizeIs(2));
	EXPECT_EQ(calls[0].ownerName(), "abcdefghijklmno");
	EXPECT_EQ(calls[1].ownerName(), "abcdefghijklmno");
}

TEST_P(SetLevelOnce, EmptyOwnerClaimsUnderTheDefaultName)
{
	const Setter setter = GetParam();

	EXPECT_EQ(setter.set("", 0, 9, 0), 0);

	const auto calls = k.demux.calls();
	ASSERT_THAT(calls, SizeIs(2));
	EXPECT_EQ(calls[0].ownerName(), "QkGpio_Demux");
	EXPECT_EQ(calls[1].ownerName(), "QkGpio_Demux");
}

/* The same owner in any case reuses a standing claim, and so ends it. */
TEST_P(SetLevelOnce, EndsAClaimOfTheSameOwner)
{
	const Setter setter = GetParam();
	const u32 device = claim(3, 13, "Audio", 0, 0x1);

	EXPECT_EQ(setter.set("AUDIO", 3, 13, 0x2), 0);

	EXPECT_EQ(k.gpio.line(109).level(), setter.level);
	EXPECT_EQ(GpioClaim_get(device), nullptr);
	EXPECT_FALSE(k.gpio.line(109).holder);
	const auto released = k.demux.cancels();
	// The release carries "Audio" and 0x1 from the standing claim, not the "AUDIO" and 0x2 of this
	// call.
	ASSERT_THAT(released, SizeIs(1));
	EXPECT_EQ(released[0].ownerName(), "Audio");
	EXPECT_EQ(released[0].ctrlMask(), 0x1u);
	EXPECT_EQ(k.heap.liveCount(), 0u);
	EXPECT_THAT(log(), IsEmpty());
}

TEST_P(SetLevelOnce, LeavesAClaimOfAnotherOwnerUntouched)
{
	const Setter setter = GetParam();
	const u32 radio = claim(3, 13, "radio", 0, 0x4);

	EXPECT_EQ(setter.set("audio", 3, 13, 0), -1);

	// The order follows the failure outwards: the conflict, the claim that stands in the way, the
	// request with -EBUSY as -16, then the setter.
	EXPECT_THAT(log(),
		    ElementsAre("@GpioRequestMgr_find(), Conflict, Gpio3_13, "
				"OwnerName(Old vs New):radio vs audio\n",
				dumpLine("GpioRequestMgr_find()",
					 { 3, 13, "radio", 0x4, radio }),
				"at QkGpioApi_request() gpio_request() Failed: "
				"GPIO3_13, res: -16!\n",
				setterFailed("audio", 3, 13)));
	EXPECT_NE(record(radio), nullptr);
	EXPECT_EQ(k.gpio.line(109).holder, moduleLabel);
	EXPECT_THAT(k.gpio.events(109), IsEmpty());
	// The pin still belongs to radio, so the failed call must not send a release for it.
	EXPECT_THAT(k.demux.cancels(), IsEmpty());
}

// The generator makes the test names end in SetHigh or SetLow; gtest accepts no spaces or
// punctuation there.
INSTANTIATE_TEST_SUITE_P(Setters, SetLevelOnce, ::testing::ValuesIn(setters),
			 [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace qktest
