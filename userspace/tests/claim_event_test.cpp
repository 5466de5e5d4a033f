// SPDX-License-Identifier: MIT
#include <chrono>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "qkgpio/claim_event.hpp"

namespace {

using qkgpio::ClaimEvent;
using qkgpio::ClaimInfo;
using qkgpio::parseClaimEvent;
using qkgpio::parseClaimEventKind;
using Kind = ClaimEvent::Kind;

const std::string ledFields =
	"handle=0x2 pin=GPIO2_7 bank_pin=GPIO2_A7 owner=led kind=0 "
	"process=qkgpio tgid=80 pid=81 mask=0x0";

std::chrono::system_clock::time_point at(std::int64_t seconds,
					 std::int64_t nanoseconds)
{
	return std::chrono::system_clock::time_point(
		std::chrono::duration_cast<std::chrono::system_clock::duration>(
			std::chrono::seconds(seconds) +
			std::chrono::nanoseconds(nanoseconds)));
}

TEST(ClaimEvent, ParsesEveryFieldOfAClaimRecord)
{
	const auto event = parseClaimEvent(
		"seq=6 event=claimed handle=0x1F pin=GPIO3_13 bank_pin=GPIO3_B5 "
		"owner=a\\x20b kind=-3 process=kworker\\x2f0 tgid=71 pid=72 "
		"mask=0xA0 held=0 time=1700000001.000000001\n");
	ASSERT_TRUE(event);
	EXPECT_EQ(*event, (ClaimEvent{6, Kind::claimed,
				      ClaimInfo{0x1F, {3, 13}, "a b", -3,
						"kworker/0", 71, 72, 0xA0, false},
				      false, 0, at(1700000001, 1)}));
	EXPECT_TRUE(event->hasClaim());
}

TEST(ClaimEvent, ParsesEachKindWithItsOwnFields)
{
	struct Case {
		std::string line;
		Kind kind;
		bool held;
		// The claim as the listing shows it after the change.
		bool ended;
		std::uint64_t count;
		bool freesLine;
	};
	const std::string time = " time=1700000000.5";
	const Case cases[] = {
		{"seq=3 event=present " + ledFields + " held=0" + time,
		 Kind::present, false, false, 0, false},
		{"seq=4 event=present " + ledFields + " held=1" + time,
		 Kind::present, true, true, 0, false},
		{"seq=5 event=synced", Kind::synced, false, false, 0, false},
		{"seq=6 event=claimed " + ledFields + " held=0" + time,
		 Kind::claimed, false, false, 0, false},
		{"seq=7 event=cancelled " + ledFields + " held=0" + time,
		 Kind::cancelled, false, false, 0, true},
		{"seq=7 event=cancelled " + ledFields + " held=1" + time,
		 Kind::cancelled, true, true, 0, false},
		{"seq=8 event=released " + ledFields + " held=0" + time,
		 Kind::released, false, false, 0, true},
		{"seq=9 event=cleared " + ledFields + " held=0" + time,
		 Kind::cleared, false, false, 0, true},
		{"seq=9 event=forgotten " + ledFields + " held=0" + time,
		 Kind::forgotten, false, false, 0, false},
		{"seq=10 event=lost count=4", Kind::lost, false, false, 4, false},
	};
	for (const auto &c : cases) {
		const auto event = parseClaimEvent(c.line);
		ASSERT_TRUE(event) << c.line;
		EXPECT_EQ(event->kind, c.kind) << c.line;
		// The name the line gives, as the module writes it.
		const auto name = c.line.substr(c.line.find("event=") + 6);
		EXPECT_EQ(toString(event->kind), name.substr(0, name.find(' ')))
			<< c.line;
		EXPECT_EQ(event->held, c.held) << c.line;
		EXPECT_EQ(event->claim.ended, c.ended) << c.line;
		EXPECT_EQ(event->count, c.count) << c.line;
		EXPECT_EQ(event->freesLine(), c.freesLine) << c.line;
		const bool named = c.kind != Kind::synced && c.kind != Kind::lost;
		EXPECT_EQ(event->hasClaim(), named) << c.line;
		if (named) {
			EXPECT_EQ(event->claim.handle, 2u) << c.line;
			EXPECT_EQ(event->claim.owner, "led") << c.line;
			EXPECT_EQ(event->time, at(1700000000, 500000000));
		}
	}
}

TEST(ClaimEvent, SkipsKeysAndEventsItDoesNotKnow)
{
	const auto later = parseClaimEvent(
		"seq=6 event=claimed " + ledFields +
		" held=0 time=1.000000002 cpu=1 reason=x\\x20y");
	ASSERT_TRUE(later);
	EXPECT_EQ(later->claim.pid, 81);
	EXPECT_EQ(later->time, at(1, 2));
	const auto synced = parseClaimEvent("seq=5 event=synced claims=2\n");
	ASSERT_TRUE(synced);
	EXPECT_EQ(synced->seq, 5u);
	EXPECT_FALSE(parseClaimEvent("seq=11 event=renamed handle=0x2 x=1"));
	EXPECT_FALSE(parseClaimEvent("seq=12 event=flushed"));
}

TEST(ClaimEvent, RefusesLinesThatDoNotParse)
{
	const std::string claimed = "seq=6 event=claimed " + ledFields +
				    " held=0 time=1700000001.000000001";
	const auto replaced = [&](const std::string &from,
				  const std::string &to) {
		std::string line = claimed;
		line.replace(line.find(from), from.size(), to);
		return line;
	};
	const std::string cases[] = {
		"",
		"event=synced seq=5",
		"seq=5",
		"seq=x event=synced",
		"seq=-1 event=synced",
		"seq=5 event=synced stray",
		"seq=5 event=synced =1",
		"seq=10 event=lost",
		"seq=10 event=lost count=0",
		"seq=10 event=lost count=four",
		"seq=5 seq=5 event=synced",
		replaced("handle=0x2 ", ""),
		replaced("handle=0x2", "handle=2"),
		replaced("pin=GPIO2_7", "pin=GPIO2_8"),
		replaced("owner=led", "owner=le\\d"),
		replaced("tgid=80", "tgid=80 tgid=80"),
		replaced("held=0", "held=2"),
		replaced(" held=0", ""),
		replaced(" time=1700000001.000000001", ""),
		replaced("time=1700000001.000000001", "time=1700000001"),
		replaced("time=1700000001.000000001", "time=17.0000000001"),
		replaced("time=1700000001.000000001", "time=-1.5"),
		replaced("time=1700000001.000000001", "time=1.-5"),
	};
	for (const auto &line : cases)
		EXPECT_THROW(parseClaimEvent(line), std::runtime_error) << line;
	EXPECT_TRUE(parseClaimEvent(claimed));
}

TEST(ClaimEvent, KindsAreTheEventsFilesWordsBothWays)
{
	const std::pair<Kind, std::string_view> kinds[] = {
		{Kind::present, "present"},   {Kind::synced, "synced"},
		{Kind::claimed, "claimed"},   {Kind::cancelled, "cancelled"},
		{Kind::released, "released"}, {Kind::cleared, "cleared"},
		{Kind::forgotten, "forgotten"}, {Kind::lost, "lost"},
	};
	for (const auto &[kind, word] : kinds) {
		EXPECT_EQ(toString(kind), word);
		EXPECT_EQ(parseClaimEventKind(word), kind) << word;
	}
	for (const std::string_view other : {"", "Claimed", "renamed", "claimed "})
		EXPECT_EQ(parseClaimEventKind(other), std::nullopt) << other;
}

TEST(ClaimEvent, ALineThatDoesNotParseIsQuotedReadably)
{
	try {
		parseClaimEvent("seq=5 event=lost count=0 note=a\\x20b\x7f\n");
		ADD_FAILURE() << "parsed";
	} catch (const std::runtime_error &error) {
		EXPECT_STREQ(error.what(),
			     "the events record does not parse (no field count "
			     "of 1 or more): seq=5 event=lost count=0 "
			     "note=a\\x20b\\x7f");
	}
}

} // namespace
