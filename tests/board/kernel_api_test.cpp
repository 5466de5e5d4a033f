// SPDX-License-Identifier: MIT
// The exported functions as another kernel module calls them, through the
// test module qkgpio_kapi: the one-shot setters, the caller kinds, and
// handles shared between kernel and user space.
#include <gmock/gmock.h>

#include "qkgpio/observe/gpio_trace.hpp"
#include "support/board_gpio.hpp"
#include "support/board_test.hpp"
#include "support/board_traits.hpp"
#include "support/gpio_holders.hpp"
#include "support/kernel_api.hpp"
#include "support/qkdemux.hpp"
#include "support/text.hpp"

namespace board {
namespace {

using qkgpio::observe::GpioEvent;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives the exported functions by sending text commands through KernelApi and checks each effect
// from independent sides: the line's level and direction, the lines held under this label, the
// recorded pin mux events and the kernel log. KernelCaller keeps the handles claimed from the
// kernel side so that they can be cancelled after a test. Claims from user space go through
// device_ instead, and the later tests mix both paths on one handle. Recorded events and log lines
// accumulate, so tests discard those of their preparation before the step they examine.
const std::string label = "QkGpioApi_request";

class KernelCaller : public BoardTest {
protected:
	void TearDown() override
	{
		// Claims of a nonzero caller kind outlive device_.clear(), so each one is cancelled by
		// handle before the base class tears down.
		for (const std::uint32_t handle : kernelClaims_)
			KernelApi::call(format("cancel 0x%X", handle));
		BoardTest::TearDown();
	}

	std::uint32_t kernelClaim(qkgpio::Pin pin, const std::string &owner,
				  std::uint32_t mask, int kind)
	{
		const auto request =
			KernelApi::request(pin.group, pin.num, owner, mask, kind);
		// A failed expectation does not stop the test, so the handle is stored even after a
		// refused request.
		EXPECT_EQ(request.result, 0);
		kernelClaims_.push_back(request.handle);
		return request.handle;
	}

	std::vector<std::uint32_t> kernelClaims_;
};

struct SetterCase {
	const char *name;
	const char *setter;
	// The opposite of level, so that a setter which does nothing cannot pass.
	int startLevel;
	int level;
};

class OneShotSetter : public KernelCaller,
		      public ::testing::WithParamInterface<SetterCase> {};

TEST_P(OneShotSetter, DrivesAFreePinAndLeavesNoClaim)
{
	const SetterCase c = GetParam();
	const qkgpio::Pin pin{2, 3};
	// Lines count 32 to a group: 2 * 32 + 3 = 67.
	const std::uint32_t line = pin.globalLine();
	ASSERT_EQ(KernelApi::call(format("%s amp 2 3 0x5",
					 c.startLevel ? "sethigh" : "setlow")),
		  0);
	// The preparing setter also leaves a request and a cancel here; without this the count below
	// would include them.
	QkDemux::clear();
	qkgpio::observe::GpioTrace trace;

	EXPECT_EQ(KernelApi::call(format("%s amp 2 3 0x5", c.setter)), 0);

	const auto events = trace.events(line);
	ASSERT_FALSE(events.empty());
	EXPECT_THAT(events, ::testing::Contains(::testing::Field(
				    &GpioEvent::kind, GpioEvent::Kind::setOutput)));
	// The last event must set the value, whatever order direction and value were first written in.
	EXPECT_EQ(events.back().kind, GpioEvent::Kind::setValue);
	EXPECT_EQ(events.back().value, c.level);
	// The line keeps its direction and level although the claim behind it has already ended.
	const auto state = BoardGpio::line(line);
	EXPECT_TRUE(state.output);
	EXPECT_EQ(state.level, c.level);

	EXPECT_THAT(kernelLines(), IsEmpty());
	EXPECT_THAT(GpioHolders::linesLabelled(label), IsEmpty());
	// One request and one cancel, both with the same pin, owner and mask, show that the setter
	// gave its claim back.
	const auto demux = QkDemux::events();
	ASSERT_EQ(demux.size(), 2u);
	EXPECT_FALSE(demux[0].cancel);
	EXPECT_EQ(demux[0].kernel, 1);
	EXPECT_EQ(demux[0].raw, QkDemux::record("GPIO2_A3", "amp", 0x5));
	EXPECT_TRUE(demux[1].cancel);
	EXPECT_EQ(demux[1].raw, QkDemux::record("GPIO2_A3", "amp", 0x5));
	// Printing must log nothing, as no claim is left to list.
	device_.print();
	EXPECT_THAT(kernelLines(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
	Board, OneShotSetter,
	::testing::Values(SetterCase{"SetHigh", "sethigh", 0, 1},
			  SetterCase{"SetLow", "setlow", 1, 0}),
	[](const auto &info) { return std::string(info.param.name); });

// The command word "-" reaches the setter as an empty string.
TEST_F(KernelCaller, SetterWithAnEmptyOwnerUsesTheDefaultPinMuxOwner)
{
	EXPECT_EQ(KernelApi::call("sethigh - 2 3 0"), 0);
	const auto demux = QkDemux::events();
	ASSERT_EQ(demux.size(), 2u);
	EXPECT_EQ(demux[0].raw, QkDemux::record("GPIO2_A3", "QkGpio_Demux", 0));
	EXPECT_EQ(demux[1].raw, QkDemux::record("GPIO2_A3", "QkGpio_Demux", 0));
}

// The conflict line shows the new owner cut to 15 characters, "amplifier-contr", while the
// setter's own line carries all 22. The request's -16 appears only in the log; the setter returns
// -1.
TEST_F(KernelCaller, FailedSettersLogTheWholeOwnerAndNameSetHigh)
{
	const std::uint32_t audio = claim(audioPin, "audio", 0x1);
	const std::string owner = "amplifier-control-line";
	// Discards the lines logged so far, so that the first pass matches exactly four.
	kernelLines();

	for (const char *setter : {"sethigh", "setlow"}) {
		EXPECT_EQ(KernelApi::call(format("%s %s 3 13 0", setter,
						 owner.c_str())),
			  -1);
		EXPECT_THAT(
			kernelLines(),
			ElementsAre("@GpioRequestMgr_find(), Conflict, Gpio3_13, "
				    "OwnerName(Old vs New):audio vs "
				    "amplifier-contr",
				    dumpLine("GpioRequestMgr_find()", audioPin,
					     "audio", 0x1, audio),
				    "at QkGpioApi_request() gpio_request() "
				    "Failed: GPIO3_13, res: -16!",
				    "pOwner: " + owner +
					    ", @QkComm_Gpio_setHigh() "
					    "QkGpioApi_request() Failed: "
					    "GPIO3_13."));
	}
	EXPECT_EQ(device_.read(audio), qkgpio::Level::low) << "audio stands";
}

// Owner names match regardless of case, so the setter is granted the standing claim instead of a
// conflict, and its closing cancel ends that claim. The old handle then reads as 2, the answer for
// a handle without a claim.
TEST_F(KernelCaller, SetterEndsAClaimOfTheSameOwner)
{
	const std::uint32_t handle = claim(audioPin, "Audio");

	EXPECT_EQ(KernelApi::call("setlow AUDIO 3 13 0"), 0);

	EXPECT_THAT(GpioHolders::linesLabelled(label), IsEmpty());
	kernelLines();
	GpioValueInfo info{handle, 0};
	EXPECT_EQ(device_.ioctl(QK_GPIO_READ, &info), 2);
	EXPECT_THAT(kernelLines(),
		    ElementsAre(format("at QkGpioApi_read() Gpio is not "
				       "Occupied <Error>, handle: 0x%X!",
				       handle)));
}

TEST_F(KernelCaller, ClearDropsOnlyTheClaimsOfCallerKindZero)
{
	const std::uint32_t kindZero = kernelClaim({1, 1}, "zero", 0x10, 0);
	const std::uint32_t kindOne = kernelClaim({1, 2}, "one", 0x11, 1);
	const std::uint32_t kindSeven = kernelClaim({1, 3}, "seven", 0x12, 7);
	// The caller kind arrives in the event unchanged, 7 included, and is not reduced to a yes or
	// no.
	const auto demux = QkDemux::events();
	ASSERT_EQ(demux.size(), 3u);
	EXPECT_EQ(demux[0].kernel, 0);
	EXPECT_EQ(demux[1].kernel, 1);
	EXPECT_EQ(demux[2].kernel, 7);
	QkDemux::clear();

	device_.clear();

	EXPECT_THAT(GpioHolders::linesLabelled(label), ElementsAre(34u, 35u));
	const auto released = QkDemux::events();
	ASSERT_EQ(released.size(), 1u);
	EXPECT_TRUE(released[0].cancel);
	EXPECT_EQ(released[0].raw, QkDemux::record("GPIO1_A1", "zero", 0x10));
	EXPECT_EQ(KernelApi::call(format("read 0x%X", kindZero)), 2);
	EXPECT_EQ(KernelApi::call(format("getdir 0x%X", kindOne)), 0);
	EXPECT_EQ(KernelApi::call(format("getdir 0x%X", kindSeven)), 0);
	EXPECT_THAT(kernelLines(),
		    ElementsAre(format("at QkGpioApi_read() Gpio is not "
				       "Occupied <Error>, handle: 0x%X!",
				       kindZero)));
	// Leaves out the handle that clear already dropped, so TearDown cancels only standing claims.
	kernelClaims_ = {kindOne, kindSeven};
}

TEST_F(KernelCaller, KernelAndUserSpaceShareHandles)
{
	if (controllerSleeps())
		GTEST_SKIP() << controllerSleepsReason;
	const std::uint32_t handle = kernelClaim(audioPin, "audio", 0x1, 2);

	// Makes the line an output at low, so the high read back below must come from the user space
	// write.
	EXPECT_EQ(KernelApi::call(format("setdir 0x%X 1 0", handle)), 0);
	device_.write(handle, qkgpio::Level::high);
	EXPECT_EQ(KernelApi::call(format("read 0x%X", handle)), 1);
	EXPECT_EQ(KernelApi::call(format("write 0x%X 0", handle)), 0);
	EXPECT_EQ(device_.read(handle), qkgpio::Level::low);
	EXPECT_EQ(KernelApi::call(format("amp 0x%X 2", handle)), 0);
	// audioPin is GPIO3_13, thus 3 * 32 + 13 = 109. The line must rest high after the amplifier
	// call.
	EXPECT_EQ(BoardGpio::line(109).level, 1);
	// Group access is refused even for a valid handle, with one log line per call.
	EXPECT_EQ(KernelApi::call(format("readgroup 0x%X", handle)), -1);
	EXPECT_EQ(KernelApi::call(format("writegroup 0x%X 1", handle)), -1);
	EXPECT_THAT(kernelLines(),
		    ElementsAre("@QkGpioApi_readGroup(), gpiolib mode not "
				"support ReadGroup",
				"@QkGpioApi_writeGroup(), gpiolib mode not "
				"support WriteGroup"));
	// A user claim of the same pin and owner reuses the kernel's record.
	EXPECT_EQ(claim(audioPin, "AUDIO"), handle);
}

} // namespace
} // namespace board
