// SPDX-License-Identifier: MIT
// qkgpio-fake as an application's tests use it: the cases that the board
// runs against the module (qkgpio/test/device_rules.hpp), and the fake's
// own controls: handles from 0x1, held claims, lost events, the levels
// driven, EIO, kernel callers' claims.
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qkgpio/qkgpio.hpp"
#include "qkgpio/test/device_rules.hpp"
#include "qkgpio/testing/fake_module.hpp"

namespace {

using namespace std::chrono_literals;
using qkgpio::ClaimEvent;
using qkgpio::Level;
using qkgpio::Pin;
using qkgpio::testing::FakeModule;
using qkgpio::test::thrownBy;

// Drives the fake through the Device, Claim and ClaimWatcher calls that an application makes, and
// checks the outcome in its listing, log, levels and events. The first suite runs the shared rule
// cases through a bench of callbacks; the tests after it stand alone. Each builds a FakeModule of
// its own, so handles start again at 0x1.
constexpr Pin audioPin{3, 13};

class FakeRules
	: public ::testing::TestWithParam<qkgpio::test::DeviceRulesCase> {};

TEST_P(FakeRules, KeepsTheModulesRules)
{
	FakeModule module;
	qkgpio::test::DeviceRulesBench bench;
	// The rule cases see only this bench, so each callback turns a question or a request of theirs
	// into a call on the fake. The callbacks hold module by reference and must not outlive this
	// test body.
	bench.device = [&] { return module.device(); };
	bench.output = [&](Pin pin) {
		return module.direction(pin) == qkgpio::Direction::output;
	};
	bench.level = [&](Pin pin) {
		return module.level(pin) == Level::high ? 1 : 0;
	};
	bench.refusePinMux = [&](Pin pin) { module.refusePinMux(pin); };
	bench.failQueries = [&](Pin pin, bool fail) {
		module.failQueries(pin, fail);
	};
	bench.watch = [&] { return module.events().watch(); };
	GetParam().check(bench);
}

INSTANTIATE_TEST_SUITE_P(
	DeviceRules, FakeRules,
	::testing::ValuesIn(qkgpio::test::deviceRulesCases),
	[](const auto &info) { return std::string(info.param.name); });

TEST(FakeModule, HandlesCountFromOneAndAreNeverGivenTwice)
{
	FakeModule module;
	const qkgpio::Device device = module.device();
	EXPECT_EQ(device.claim(audioPin, "audio").detach(), 0x1u);
	// The same pin and owner, whatever the case of the letters, gets the standing claim back and
	// not a second one. It still stands because detach() keeps it when the temporary Claim goes
	// away.
	EXPECT_EQ(device.claim(audioPin, "Audio").detach(), 0x1u);
	EXPECT_EQ(module.kernelClaim({2, 7}, "led"), 0x2u);
	// This frees the pin, yet the next claim of it gets 0x3: 0x2 went to the kernel claim and 0x1
	// is not reused.
	device.cancel(0x1);
	EXPECT_EQ(device.claim(audioPin, "audio").detach(), 0x3u);
	// The newest claim comes first, here and in claims(), so front() is 0x3 and back() is 0x2.
	// Process name and ids differ from run to run and are taken from the device.
	EXPECT_EQ(module.listing(),
		  "handle=0x3 pin=GPIO3_13 bank_pin=GPIO3_B5 owner=audio kind=0 "
		  "process=" + device.claims().front().process + " tgid=" +
			  std::to_string(device.claims().front().tgid) +
			  " pid=" + std::to_string(device.claims().front().pid) +
			  " mask=0x0 ended=0\n"
			  "handle=0x2 pin=GPIO2_7 bank_pin=GPIO2_A7 owner=led "
			  "kind=1 process=" + device.claims().back().process +
			  " tgid=" + std::to_string(device.claims().back().tgid) +
			  " pid=" + std::to_string(device.claims().back().pid) +
			  " mask=0x0 ended=0\n");
}

TEST(FakeModule, AHeldClaimEndsAtTheCancelAndIsGivenBackAtTheRelease)
{
	FakeModule module;
	const qkgpio::Device device = module.device();
	qkgpio::ClaimWatcher watcher = module.events().watch();
	qkgpio::Claim audio = device.claim(audioPin, "audio");
	const std::uint32_t handle = audio.handle();
	// From here on a cancel ends the claim but leaves it listed and its pin requested, until
	// release() below.
	module.hold(handle);
	audio.cancel();
	ASSERT_EQ(device.claims().size(), 1u);
	EXPECT_TRUE(device.claims().front().ended);
	EXPECT_TRUE(module.requested(audioPin));
	// Pairs a call with the text that thrownBy() makes of its exception. While the cancelled claim
	// is held, its pin cannot be claimed and its handle serves neither read nor cancel.
	const std::pair<std::function<void()>, std::string> cases[] = {
		{[&] { (void)device.claim(audioPin, "radio"); },
		 "Refused the pin is held by another claim 1: GPIO3_B5 is held "
		 "by the cancelled claim 0x1 of 'audio' until its operation "
		 "ends"},
		{[&] { (void)device.read(handle); },
		 "Error no claim has this handle 5: the claim 0x1 of GPIO3_B5 "
		 "was cancelled"},
		{[&] { device.cancel(handle); },
		 "Refused no claim has this handle 1: the claim 0x1 of GPIO3_B5 "
		 "was cancelled"},
	};
	for (const auto &[call, thrown] : cases)
		EXPECT_EQ(thrownBy(call), thrown);
	device.clear();
	EXPECT_EQ(device.claims().size(), 1u);
	EXPECT_FALSE(qkgpio::waitUntilFree(audioPin, 0ms,
					   module.events().path()));

	module.release(handle);
	EXPECT_TRUE(device.claims().empty());
	EXPECT_FALSE(module.requested(audioPin));
	std::vector<std::pair<ClaimEvent::Kind, bool>> seen;
	for (const auto &event : watcher.wait(0ms))
		seen.emplace_back(event.kind, event.held);
	// The watcher was opened before any claim was made, so synced comes first with nothing ahead
	// of it. Only the cancelled record has held set; released follows when the claim is given
	// back.
	EXPECT_EQ(seen, (std::vector<std::pair<ClaimEvent::Kind, bool>>{
				{ClaimEvent::Kind::synced, false},
				{ClaimEvent::Kind::claimed, false},
				{ClaimEvent::Kind::cancelled, true},
				{ClaimEvent::Kind::released, false}}));
	EXPECT_THROW(module.release(handle), std::invalid_argument);
}

TEST(FakeModule, AReaderThatFellBehindGetsALostRecord)
{
	FakeModule module;
	const qkgpio::Device device = module.device();
	qkgpio::ClaimWatcher watcher = module.events().watch();
	// This swallows the claimed and cancelled records of audio, 1 and 2. The led claim is then
	// record 3, and a single lost record with seq 1 and count 2 fills the gap.
	module.loseNextEvents(2);
	device.claim(audioPin, "audio").cancel();
	const qkgpio::Claim led = device.claim({2, 7}, "led");
	const auto events = watcher.wait(0ms);
	ASSERT_EQ(events.size(), 3u);
	EXPECT_EQ(events[1].kind, ClaimEvent::Kind::lost);
	EXPECT_EQ(events[1].seq, 1u);
	EXPECT_EQ(events[1].count, 2u);
	EXPECT_EQ(events[2].kind, ClaimEvent::Kind::claimed);
	EXPECT_EQ(events[2].seq, 3u);
}

TEST(FakeModule, RecordsTheLevelsDrivenOnceAsked)
{
	FakeModule module;
	const qkgpio::Device device = module.device();
	EXPECT_EQ(thrownBy([&] { module.levelsSet(audioPin); }),
		  "exception: the levels of GPIO3_B5 are not recorded: call "
		  "recordLevels() first");
	module.recordLevels(audioPin);
	EXPECT_TRUE(module.levelsSet(audioPin).empty());
	device.set(audioPin, "audio", Level::high);
	device.sendAmplifierPulses(audioPin, "audio", 3);
	const auto L = Level::low;
	const auto H = Level::high;
	// set() drives the first H, and each of the three pulses is a low and a high: 1 + 3 * 2 = 7
	// levels.
	EXPECT_EQ(module.levelsSet(audioPin),
		  (std::vector<Level>{H, L, H, L, H, L, H}));
	module.pull(audioPin, H);
	// The temporary Claim is cancelled at the end of this statement, so the level is read after it
	// is gone.
	device.claim(audioPin, "audio", 0, qkgpio::OnDestruction::cancel)
		.setDirection(qkgpio::Direction::input);
	EXPECT_EQ(device.get(audioPin, "audio"), H);
	EXPECT_TRUE(device.claims().empty());
}

TEST(FakeModule, ClearKeepsTheClaimsOfKernelCallersAndPrintLogsEach)
{
	FakeModule module;
	const qkgpio::Device device = module.device();
	const std::uint32_t setter = module.kernelClaim({2, 7}, "led");
	(void)device.claim(audioPin, "audio").detach();
	device.clear();
	ASSERT_EQ(device.claims().size(), 1u);
	EXPECT_EQ(device.claims().front().handle, setter);
	device.print();
	ASSERT_EQ(module.log().size(), 1u);
	EXPECT_EQ(module.log().front().find(
			  "@GpioRequestMgr_destroy()->GpioRequestNode_print, "
			  "GPIO2_7, process:"),
		  0u);
	EXPECT_NE(module.log().front().find(
			  ", aOwnerName:led, DemuxCtrlMask: 0x0, handle: 0x1."),
		  std::string::npos);
}

TEST(FakeModule, WaitUntilFreeFollowsTheFakesEvents)
{
	FakeModule module;
	qkgpio::Claim audio = module.device().claim(audioPin, "audio");
	// The cancel may come before the wait or during it, and the wait must succeed either way. The
	// thread uses audio by reference, so it is joined before audio goes out of scope.
	std::thread canceller([&] { audio.cancel(); });
	EXPECT_TRUE(qkgpio::waitUntilFree(audioPin, 30s, module.events().path()));
	canceller.join();
}

} // namespace
