// SPDX-License-Identifier: MIT
#include <algorithm>
#include <chrono>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "format_corpus.hpp"
#include "qkgpio/claim_event.hpp"

namespace {

using qkgpio::ClaimEvent;
using qkgpio::ClaimInfo;
using qkgpio::parseClaimEvent;
using qkgpio::parseClaimEventKind;
using qkgpio::test::FormatCase;
using Kind = ClaimEvent::Kind;
using Outcome = FormatCase::Outcome;

// Tests the reading of claim event records against a corpus and a few records written here. A
// corpus case holds a line, the outcome expected of it and its fields. corpusEvent builds the
// expected event from those fields without parseClaimEvent, and ParsesAsTheCorpusSays compares the
// two. This table of kinds and words serves both corpusEvent and the test of the words, so a kind
// missing from it is not tested and makes its corpus cases throw.
const std::pair<Kind, std::string_view> kinds[] = {
	{Kind::present, "present"},   {Kind::synced, "synced"},
	{Kind::claimed, "claimed"},   {Kind::cancelled, "cancelled"},
	{Kind::released, "released"}, {Kind::cleared, "cleared"},
	{Kind::forgotten, "forgotten"}, {Kind::lost, "lost"},
};

std::chrono::system_clock::time_point at(std::int64_t seconds,
					 std::int64_t nanoseconds)
{
	// The clock's tick may be coarser than a nanosecond, and the cast then cuts off the rest.
	return std::chrono::system_clock::time_point(
		std::chrono::duration_cast<std::chrono::system_clock::duration>(
			std::chrono::seconds(seconds) +
			std::chrono::nanoseconds(nanoseconds)));
}

// The record of a case's fields.
ClaimEvent corpusEvent(const FormatCase &c)
{
	ClaimEvent event;
	event.seq = static_cast<std::uint64_t>(c.number("seq"));
	const auto kind = std::find_if(
		std::begin(kinds), std::end(kinds), [&](const auto &named) {
			return named.second == c.text("event");
		});
	// A word missing from the table is an error of the corpus or of the table, told with the
	// case's place.
	if (kind == std::end(kinds))
		throw std::runtime_error(c.where + ": no such event");
	event.kind = kind->first;
	// Collects the fields that a record of this kind has, for requireKeys at the end: a loss has a
	// count, synced has nothing more, and the other kinds have a claim, held and time.
	std::set<std::string_view> keys = {"seq", "event"};
	if (event.kind == Kind::lost) {
		keys.insert("count");
		event.count = static_cast<std::uint64_t>(c.number("count"));
	} else if (event.kind != Kind::synced) {
		keys.insert(qkgpio::test::claimKeys.begin(),
			    qkgpio::test::claimKeys.end());
		keys.insert({"held", "time"});
		event.claim = qkgpio::test::corpusClaim(c);
		event.held = c.flag("held");
		// The field is already in nanoseconds as a whole, so the seconds are 0.
		event.time = at(0, c.timeNs("time"));
	}
	c.requireKeys(keys);
	return event;
}

class ClaimEventCase : public ::testing::TestWithParam<FormatCase> {};

// Each record of the corpus, its line end optional: the record, none for
// an event the library does not know, or refused, quoting the line.
TEST_P(ClaimEventCase, ParsesAsTheCorpusSays)
{
	const FormatCase &c = GetParam();
	// A case that carries an error fails here, before its outcome and fields are used.
	ASSERT_EQ(c.error, "");
	for (const auto &line : {c.line, c.line + "\n"}) {
		switch (c.outcome) {
		case Outcome::refused:
			// Written out instead of EXPECT_THROW because the message is checked as well.
			try {
				parseClaimEvent(line);
				// Reached only when the line was parsed without an exception.
				ADD_FAILURE() << "parsed";
			} catch (const std::runtime_error &error) {
				// Compared with c.line and not line, so on the second pass the message must leave
				// out the line end.
				EXPECT_TRUE(std::string_view(error.what())
						    .ends_with("): " + c.line))
					<< error.what();
			}
			break;
		case Outcome::ignored:
			EXPECT_EQ(parseClaimEvent(line), std::nullopt);
			break;
		case Outcome::parsed: {
			const auto event = parseClaimEvent(line);
			// Must stop the test when nothing was parsed, as the lines below dereference event.
			ASSERT_TRUE(event);
			EXPECT_EQ(*event, corpusEvent(c));
			EXPECT_EQ(toString(event->kind), c.text("event"));
			// The corpus gives a handle to just the records that have a claim.
			EXPECT_EQ(event->hasClaim(), c.has("handle"));
			if (event->hasClaim()) {
				// The pin is written back in both of its forms, so each name in the record must
				// stand for the same line.
				EXPECT_EQ(event->claim.pin.lineName(),
					  c.text("pin"));
				EXPECT_EQ(event->claim.pin.muxName(),
					  c.text("bank_pin"));
			}
			break;
		}
		}
	}
}

// Makes one test of each case that readFormatCases returns, so a failure names its own case.
INSTANTIATE_TEST_SUITE_P(
	Corpus, ClaimEventCase,
	::testing::ValuesIn(qkgpio::test::readFormatCases(
		qkgpio::test::eventsCasesPath)),
	qkgpio::test::formatCaseTestName<::testing::TestParamInfo<FormatCase>>);

// The library reads fewer than nine digits of nanoseconds, and refuses a
// loss of no record.
TEST(ClaimEvent, TakesAShortFractionAndRefusesALossOfNone)
{
	const auto event = parseClaimEvent(
		"seq=6 event=claimed handle=0x2 pin=GPIO2_7 bank_pin=GPIO2_A7 "
		"owner=led kind=0 process=qkgpio tgid=80 pid=81 mask=0x0 "
		"held=0 time=1700000000.5");
	ASSERT_TRUE(event);
	// The digits count from the point: .5 is 500000000 ns, not 5.
	EXPECT_EQ(event->time, at(1700000000, 500000000));
	EXPECT_THROW(parseClaimEvent("seq=10 event=lost count=0"),
		     std::runtime_error);
}

// The pin may be requested at once after cancelled without held,
// released and cleared.
TEST(ClaimEvent, FreesTheLineWhenTheRecordSaysItWasGivenBack)
{
	struct Case {
		Kind kind;
		bool held;
		bool freesLine;
	};
	// held decides for cancelled alone; present is tried with both values and frees nothing.
	// waitUntilFree drops a holder when freesLine() is true, so a wrong true here would report a
	// pin as free while it is still held.
	const Case cases[] = {
		{Kind::present, false, false},
		{Kind::present, true, false},
		{Kind::synced, false, false},
		{Kind::claimed, false, false},
		{Kind::cancelled, false, true},
		{Kind::cancelled, true, false},
		{Kind::released, false, true},
		{Kind::cleared, false, true},
		{Kind::forgotten, false, false},
		{Kind::lost, false, false},
	};
	for (const auto &c : cases) {
		ClaimEvent event;
		event.kind = c.kind;
		event.held = c.held;
		EXPECT_EQ(event.freesLine(), c.freesLine)
			<< toString(c.kind) << " held " << c.held;
	}
}

TEST(ClaimEvent, KindsAreTheEventsFilesWordsBothWays)
{
	for (const auto &[kind, word] : kinds) {
		EXPECT_EQ(toString(kind), word);
		EXPECT_EQ(parseClaimEventKind(word), kind) << word;
	}
	// A word must match whole and in its exact case: the last one fails for its trailing space.
	for (const std::string_view other : {"", "Claimed", "renamed", "claimed "})
		EXPECT_EQ(parseClaimEventKind(other), std::nullopt) << other;
}

TEST(ClaimEvent, ALineThatDoesNotParseIsQuotedReadably)
{
	try {
		// The line has a space already written as \x20, a raw byte 7F and a line end.
		parseClaimEvent("seq=5 event=lost count=0 note=a\\x20b\x7f\n");
		ADD_FAILURE() << "parsed";
	} catch (const std::runtime_error &error) {
		// The \x20 comes back as it was and not escaped twice, the raw byte is escaped, and the
		// line end is gone. The whole message is compared, the reason in brackets included.
		EXPECT_STREQ(error.what(),
			     "the events record does not parse (no field count "
			     "of 1 or more): seq=5 event=lost count=0 "
			     "note=a\\x20b\\x7f");
	}
}

} // namespace
