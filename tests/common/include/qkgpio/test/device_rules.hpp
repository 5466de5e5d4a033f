// SPDX-License-Identifier: MIT
// The module's rules as a qkgpio::Device shows them to an application:
// one set of cases, run on the board against the module and on the host
// against qkgpio-fake's FakeModule, so that the fake keeps to the module.
// Each case takes a DeviceRulesBench, what it needs of where it runs.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qkgpio/qkgpio.hpp"

namespace qkgpio::test {

struct DeviceRulesBench {
	// A Device of its own, as another process opens the device.
	std::function<Device()> device;
	// The line of a pin: whether it is an output, and its level (0, 1).
	std::function<bool(Pin)> output;
	std::function<int(Pin)> level;
	// Has the pin-mux module refuse the pin.
	std::function<void(Pin)> refusePinMux;
	// Has the read and direction query of the pin's line fail, or work.
	std::function<void(Pin, bool)> failQueries;
	// The events, from the moment of the call.
	std::function<ClaimWatcher()> watch;
	// Whether pulse trains can run here (not on a controller that sleeps).
	bool pulses = true;
};

inline constexpr Pin rulesAudioPin{3, 13};
inline constexpr Pin rulesRefusedPin{1, 8};

// What the call threw, as "TYPE CODE ERRNO: EXPLANATION"; "none".
inline std::string thrownBy(const std::function<void()> &call)
{
	try {
		call();
	} catch (const Refused &error) {
		return "Refused " + error.code().message() + " " +
		       std::to_string(error.errnoCode().value()) + ": " +
		       error.explanation();
	} catch (const Error &error) {
		return "Error " + error.code().message() + " " +
		       std::to_string(error.errnoCode().value()) + ": " +
		       error.explanation();
	} catch (const std::exception &error) {
		return std::string("exception: ") + error.what();
	}
	return "none";
}

inline std::string hexOf(std::uint32_t value)
{
	char text[11];
	std::snprintf(text, sizeof(text), "0x%X", value);
	return text;
}

// Claims are shared by pin and owner, in any letter case; one cancel ends
// a claim for every holder; a handle is never given twice.
inline void checkSharing(const DeviceRulesBench &bench)
{
	const Device first = bench.device();
	const Device second = bench.device();
	Claim made = first.claim(rulesAudioPin, "audio");
	const Claim joined = second.claim(rulesAudioPin, "AUDIO");
	EXPECT_NE(made.handle(), 0u);
	EXPECT_FALSE(made.joined());
	EXPECT_TRUE(joined.joined());
	EXPECT_EQ(joined.handle(), made.handle());
	const auto listed = first.claims({std::nullopt, rulesAudioPin});
	ASSERT_EQ(listed.size(), 1u);
	EXPECT_EQ(listed.front().owner, "audio");
	EXPECT_EQ(listed.front().handle, made.handle());

	const std::uint32_t handle = made.handle();
	made.cancel();
	EXPECT_TRUE(second.claims({std::nullopt, rulesAudioPin}).empty());
	EXPECT_EQ(thrownBy([&] { second.cancel(handle); }),
		  "Refused no claim has this handle 1: no claim has handle " +
			  hexOf(handle));
	const Claim again = second.claim(rulesAudioPin, "audio", 0,
					 OnDestruction::cancel);
	EXPECT_NE(again.handle(), handle);
	EXPECT_FALSE(again.joined());
}

// Every refusal of the module, explained from the listing, and told apart
// by its type.
inline void checkRefusals(const DeviceRulesBench &bench)
{
	const Device device = bench.device();
	const Claim audio = device.claim(rulesAudioPin, "audio", 0,
					 OnDestruction::cancel);
	audio.setDirection(Direction::input);
	bench.refusePinMux(rulesRefusedPin);
	const std::string handle = hexOf(audio.handle());
	const std::pair<std::function<void()>, std::string> cases[] = {
		{[&] { (void)device.claim(rulesAudioPin, "radio"); },
		 "Refused the pin is held by another claim 1: GPIO3_B5 is held "
		 "by 'audio' (handle " + handle + ")"},
		{[&] { (void)device.claim(rulesRefusedPin, "radio"); },
		 "Refused the pin-mux module refused the pin 1: no claim holds "
		 "GPIO1_B0: the pin-mux module refused it, or its line is held "
		 "outside QkGpio"},
		{[&] { audio.write(Level::high); },
		 "Refused the line is an input 1: GPIO3_B5 is an input"},
		{[&] { audio.readGroup(); },
		 "Refused group access is refused in gpiolib mode 1: group reads "
		 "and writes are refused in gpiolib mode"},
		{[&] { (void)device.claim({5, 0}, "audio"); },
		 "exception: not a pin: GPIO5_0"},
		{[&] { (void)device.adopt(0); },
		 "exception: 0x0 is never a handle: Invalid argument"},
	};
	for (const auto &[call, thrown] : cases)
		EXPECT_EQ(thrownBy(call), thrown);
	if (bench.pulses) {
		EXPECT_EQ(thrownBy([&] { audio.sendAmplifierPulses(2); }),
			  "Refused the line is an input 1: GPIO3_B5 is an input");
	}
}

// A line is an input until made an output; an output reads what it
// drives; a pulse train ends high; a query that fails is EIO, and no
// refusal.
inline void checkLines(const DeviceRulesBench &bench)
{
	const Device device = bench.device();
	const Claim audio = device.claim(rulesAudioPin, "audio", 0,
					 OnDestruction::cancel);
	audio.setDirection(Direction::output, Level::high);
	EXPECT_TRUE(bench.output(rulesAudioPin));
	EXPECT_EQ(bench.level(rulesAudioPin), 1);
	EXPECT_EQ(audio.direction(), Direction::output);
	EXPECT_EQ(audio.read(), Level::high);
	audio.write(Level::low);
	EXPECT_EQ(bench.level(rulesAudioPin), 0);
	if (bench.pulses) {
		audio.sendAmplifierPulses(7);
		EXPECT_EQ(bench.level(rulesAudioPin), 1);
	}
	audio.setDirection(Direction::input);
	EXPECT_FALSE(bench.output(rulesAudioPin));

	bench.failQueries(rulesAudioPin, true);
	const std::string read = thrownBy([&] { audio.read(); });
	bench.failQueries(rulesAudioPin, false);
	EXPECT_EQ(read, "Error the module could not serve the call 5: the "
			"module could not serve the read of GPIO3_B5 (handle " +
				hexOf(audio.handle()) + ")");
}

// Each change is an event, numbered without gaps, from the claims that
// stood at the start.
inline void checkEvents(const DeviceRulesBench &bench)
{
	using namespace std::chrono_literals;
	const Device device = bench.device();
	ClaimWatcher watcher = bench.watch();
	std::vector<ClaimEvent> events;
	const auto collect = [&](std::size_t count) {
		for (int round = 0; round < 100 && events.size() < count; ++round)
			for (auto &event : watcher.wait(100ms))
				events.push_back(event);
	};
	collect(1);
	ASSERT_TRUE(watcher.synced());
	const std::uint64_t synced = *watcher.syncedSeq();
	events.clear();

	Claim audio = device.claim(rulesAudioPin, "audio");
	const std::uint32_t handle = audio.handle();
	audio.cancel();
	const Claim led = device.claim({2, 7}, "led");
	device.clear();
	collect(4);
	ASSERT_EQ(events.size(), 4u);
	const std::pair<ClaimEvent::Kind, std::uint32_t> expected[] = {
		{ClaimEvent::Kind::claimed, handle},
		{ClaimEvent::Kind::cancelled, handle},
		{ClaimEvent::Kind::claimed, led.handle()},
		{ClaimEvent::Kind::cleared, led.handle()},
	};
	for (std::size_t i = 0; i < events.size(); ++i) {
		EXPECT_EQ(events[i].seq, synced + 1 + i);
		EXPECT_EQ(events[i].kind, expected[i].first) << i;
		EXPECT_EQ(events[i].claim.handle, expected[i].second) << i;
	}
	EXPECT_TRUE(events[1].freesLine());
	EXPECT_EQ(events[2].claim.owner, "led");
}

// The cases by name, for a parameterized test on each side.
struct DeviceRulesCase {
	const char *name;
	void (*check)(const DeviceRulesBench &bench);
};

inline constexpr DeviceRulesCase deviceRulesCases[] = {
	{"Sharing", checkSharing},
	{"Refusals", checkRefusals},
	{"Lines", checkLines},
	{"Events", checkEvents},
};

} // namespace qkgpio::test
