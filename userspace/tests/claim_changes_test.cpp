/*
 * Checks how two snapshots of the claims are compared, and how the line of counters is parsed. A
 * case gives the claims before and after, the growth of the counters, and the events and missed
 * count expected from them. Events are what the two claim lists show, and missed is the part of
 * the generation's growth that no event accounts for.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qkgpio/claim_event.hpp"

namespace {

using qkgpio::ClaimEvent;
using qkgpio::ClaimInfo;
using qkgpio::RegistryCounters;
using qkgpio::RegistrySnapshot;
using Kind = ClaimEvent::Kind;

// Claims built here differ just in handle, line, kind and ended; the owner follows from the
// handle, as "o2" for 2.
ClaimInfo claim(std::uint32_t handle, std::uint32_t num, int kind = 0,
		bool ended = false)
{
	return {handle, {3, num}, "o" + std::to_string(handle), kind, "p",
		7, 8, 0, ended};
}

// Counters from the four deltas, the generation their sum.
RegistryCounters counters(std::uint64_t claimed, std::uint64_t cancelled = 0,
			  std::uint64_t released = 0, std::uint64_t cleared = 0)
{
	return {claimed + cancelled + released + cleared, claimed, cancelled,
		released, cleared};
}

TEST(ClaimChanges, TellsAddedEndedAndRemovedClaimsApart)
{
	struct Case {
		const char *name;
		std::vector<ClaimInfo> before;
		std::vector<ClaimInfo> after;
		RegistryCounters delta;
		std::vector<std::pair<Kind, std::uint32_t>> events;
		std::uint64_t missed;
	};
	// Lists with several claims give the highest handle first, while events are expected by rising
	// handle, with cancelled claim 1 ahead of the new 2 and 3. In "one seen, two missed" the
	// generation grows by 2 + 1 = 3 and one event is seen, which leaves 3 - 1 = 2 missed.
	const Case cases[] = {
		{"nothing", {claim(1, 0)}, {claim(1, 0)}, counters(0), {}, 0},
		{"claimed", {claim(1, 0)}, {claim(2, 1), claim(1, 0)},
		 counters(1), {{Kind::claimed, 2}}, 0},
		{"cancelled while unheld", {claim(1, 0)}, {}, counters(0, 1),
		 {{Kind::cancelled, 1}}, 0},
		{"cancelled while held", {claim(1, 0)}, {claim(1, 0, 0, true)},
		 counters(0, 1), {{Kind::cancelled, 1}}, 0},
		{"released", {claim(1, 0, 0, true)}, {}, counters(0, 0, 1),
		 {{Kind::released, 1}}, 0},
		{"claimed and seen ended", {}, {claim(4, 0, 0, true)},
		 counters(1, 1), {{Kind::claimed, 4}, {Kind::cancelled, 4}}, 0},
		// Clear drops the device's claims only: the kernel caller's
		// claim 2 went by cancel.
		{"cleared and cancelled",
		 {claim(3, 2), claim(2, 1, 5), claim(1, 0)}, {},
		 counters(0, 1, 0, 2),
		 {{Kind::cleared, 1}, {Kind::cancelled, 2}, {Kind::cleared, 3}},
		 0},
		{"gone first, then come", {claim(1, 0)}, {claim(3, 2), claim(2, 0)},
		 counters(2, 1),
		 {{Kind::cancelled, 1}, {Kind::claimed, 2}, {Kind::claimed, 3}},
		 0},
		{"made and cancelled between two reads", {claim(1, 0)},
		 {claim(1, 0)}, counters(1, 1), {}, 2},
		{"one seen, two missed", {}, {claim(5, 0)}, counters(2, 1),
		 {{Kind::claimed, 5}}, 2},
		{"a cancel during a train, its release unseen", {claim(1, 0)}, {},
		 counters(0, 1, 1), {{Kind::cancelled, 1}}, 1},
	};
	// The generation is the sum of the other four, 40 + 30 + 20 + 10 = 100. Starting above zero
	// makes the test fail if totals were used in place of differences.
	const RegistryCounters start{100, 40, 30, 20, 10};
	for (const auto &c : cases) {
		const RegistrySnapshot before{c.before, start, {}};
		const RegistryCounters end{
			start.generation + c.delta.generation,
			start.claimed + c.delta.claimed,
			start.cancelled + c.delta.cancelled,
			start.released + c.delta.released,
			start.cleared + c.delta.cleared};
		// The earlier snapshot keeps the clock's epoch and this one is a second later, so an event
		// stamped from the wrong snapshot would fail.
		const RegistrySnapshot after{
			c.after, end, std::chrono::system_clock::time_point(
					      std::chrono::seconds(1))};
		const auto changes = qkgpio::compareSnapshots(before, after);
		std::vector<std::pair<Kind, std::uint32_t>> events;
		for (const auto &event : changes.events) {
			events.emplace_back(event.kind, event.claim.handle);
			EXPECT_EQ(event.time, after.time) << c.name;
		}
		EXPECT_EQ(events, c.events) << c.name;
		EXPECT_EQ(changes.missed, c.missed) << c.name;
		EXPECT_EQ(changes.empty(), c.events.empty() && c.missed == 0);
	}
}

TEST(ClaimChanges, EventsCarryTheClaimAsLastListed)
{
	const ClaimInfo audio{0x1F, {3, 13}, "audio", 0, "qkgpio", 71, 72, 0x1,
			      false};
	ClaimInfo ended = audio;
	ended.ended = true;
	// The claim is still listed after the cancel, so the event carries the later entry, with ended
	// set.
	const auto cancelled = qkgpio::compareSnapshots(
		{{audio}, counters(1), {}}, {{ended}, counters(1, 1), {}});
	ASSERT_EQ(cancelled.events.size(), 1u);
	EXPECT_EQ(cancelled.events[0].claim, ended);
	// Here the claim is gone from the later list, so the event carries the entry from the earlier
	// one.
	const auto released = qkgpio::compareSnapshots(
		{{ended}, counters(1, 1), {}}, {{}, counters(1, 1, 1), {}});
	ASSERT_EQ(released.events.size(), 1u);
	EXPECT_EQ(released.events[0].claim, ended);
	EXPECT_EQ(toString(Kind::released), "released");
	EXPECT_EQ(toString(Kind::cleared), "cleared");
}

TEST(ClaimChanges, WithoutCountersAClaimThatWentWasCancelled)
{
	// The empty second member leaves the counters out, so a cancel cannot be told from a clear and
	// missed stays 0.
	const auto changes = qkgpio::compareSnapshots({{claim(1, 0)}, {}, {}},
						      {{claim(2, 1)}, {}, {}});
	ASSERT_EQ(changes.events.size(), 2u);
	EXPECT_EQ(changes.events[0].kind, Kind::cancelled);
	EXPECT_EQ(changes.events[1].kind, Kind::claimed);
	EXPECT_EQ(changes.missed, 0u);
}

TEST(RegistryCounters, ParsesTheGenerationLine)
{
	EXPECT_EQ(RegistryCounters::parse("generation=10 claimed=4 cancelled=3 "
					  "released=1 cleared=2\n"),
		  (RegistryCounters{10, 4, 3, 1, 2}));
	EXPECT_EQ(RegistryCounters::parse("generation=0 claimed=0 cancelled=0 "
					  "released=0 cleared=0 unloaded=7"),
		  (RegistryCounters{}));
	// In order: no text, no cleared field, a value that is no number, a repeated key, and a
	// negative value.
	for (const char *bad :
	     {"", "generation=1 claimed=1 cancelled=0 released=0",
	      "generation=x claimed=0 cancelled=0 released=0 cleared=0",
	      "generation=1 claimed=1 claimed=1 cancelled=0 released=0 "
	      "cleared=0",
	      "generation=-1 claimed=0 cancelled=0 released=0 cleared=0"})
		EXPECT_THROW(RegistryCounters::parse(bad), std::runtime_error)
			<< bad;
}

} // namespace
