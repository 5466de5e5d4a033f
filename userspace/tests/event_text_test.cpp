// SPDX-License-Identifier: MIT
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "edges.hpp"
#include "event_text.hpp"

namespace {

using namespace qkgpio::tool;
using qkgpio::ClaimEvent;
using Kind = ClaimEvent::Kind;

// 2026-12-25T17:55:01.023456Z, and 789 ns that the text leaves out.
const auto when = std::chrono::system_clock::time_point(
	std::chrono::duration_cast<std::chrono::system_clock::duration>(
		std::chrono::nanoseconds(1798221301023456789)));
// Holds the tool's text for claim and edge events to exact strings, so that a changed blank,
// escape or field order fails here. Each record is printed twice, as a line for people and as
// JSON, and the two differ in what they escape and leave out. The claim records share one fixed
// time; the edges run through a table of cases, with the pin handed in beside the event.
const ClaimEvent audio{
	12, Kind::claimed,
	{0x1F, {3, 13}, "a b", 2, "qk\"gpio", 71, 72, 0x1, false}, false, 0,
	when};

TEST(EventText, StampsUtcWithMicroseconds)
{
	EXPECT_EQ(timeText(when), "2026-12-25T17:55:01.023456Z");
	EXPECT_EQ(timeText(std::chrono::system_clock::time_point()),
		  "1970-01-01T00:00:00.000000Z");
}

TEST(EventText, PrintsAChangeAsALineAndAsJson)
{
	// The blank in the owner becomes \x20 here, which keeps blanks as separators of fields, while
	// the quote in the process name stays as it is. JSON does the reverse: the blank stays and the
	// quote is escaped.
	EXPECT_EQ(eventLine(audio),
		  "2026-12-25T17:55:01.023456Z claimed   seq=12 handle=0x1F "
		  "pin=GPIO3_13 owner=a\\x20b kind=2 process=qk\"gpio tgid=71 "
		  "pid=72\n");
	ClaimEvent held = audio;
	held.kind = Kind::cancelled;
	// The line adds held=1 only when it is set and does not show ended; JSON gives both, true or
	// false.
	held.held = true;
	held.claim.ended = true;
	EXPECT_EQ(eventLine(held),
		  "2026-12-25T17:55:01.023456Z cancelled seq=12 handle=0x1F "
		  "pin=GPIO3_13 owner=a\\x20b kind=2 process=qk\"gpio tgid=71 "
		  "pid=72 held=1\n");
	EXPECT_EQ(eventJson(audio),
		  "{\"time\": \"2026-12-25T17:55:01.023456Z\", \"seq\": 12, "
		  "\"event\": \"claimed\", \"handle\": 31, \"pin\": \"GPIO3_13\", "
		  "\"bank_pin\": \"GPIO3_B5\", \"group\": 3, \"num\": 13, "
		  "\"line\": 109, \"owner\": \"a b\", \"kind\": 2, \"process\": "
		  "\"qk\\\"gpio\", \"tgid\": 71, \"pid\": 72, \"mask\": 1, "
		  "\"ended\": false, \"held\": false}\n");
	EXPECT_NE(eventJson(held).find("\"ended\": true, \"held\": true}"),
		  std::string::npos);
}

TEST(EventText, PrintsALostRecordAsSuch)
{
	// The dropped records run from seq on: 10 + 4 - 1 = 13, so 10 to 13.
	const ClaimEvent lost{10, Kind::lost, {}, false, 4, when};
	EXPECT_EQ(eventLine(lost),
		  "2026-12-25T17:55:01.023456Z lost      seq=10 count=4 "
		  "(records 10 to 13 dropped: read too late)\n");
	EXPECT_EQ(eventJson(lost),
		  "{\"time\": \"2026-12-25T17:55:01.023456Z\", \"seq\": 10, "
		  "\"event\": \"lost\", \"count\": 4}\n");
}

TEST(EventText, PrintsAnEdgeAsALineAndAsJson)
{
	using EdgeKind = qkgpio::EdgeEvent::Kind;
	struct Case {
		EdgeKind kind;
		// A line shows seconds with nine decimals, zeros kept: 5 ns is 0.000000005. JSON keeps the
		// plain count of nanoseconds.
		std::int64_t ns;
		// The line names it only when it is not 0; JSON gives it in either case.
		std::uint32_t lost;
		std::string line;
		std::string json;
	};
	const Case cases[] = {
		{EdgeKind::rising, 1234000056789, 0,
		 "1234.000056789 rising  GPIO4_A0 seqno=3 line_seqno=9\n",
		 "{\"timestamp_ns\": 1234000056789, \"event\": \"rising\", "
		 "\"pin\": \"GPIO4_0\", \"bank_pin\": \"GPIO4_A0\", \"handle\": "
		 "31, \"seqno\": 3, \"line_seqno\": 9, \"lost\": 0}\n"},
		{EdgeKind::falling, 5, 2,
		 "0.000000005 falling GPIO4_A0 seqno=3 line_seqno=9 lost=2\n",
		 "{\"timestamp_ns\": 5, \"event\": \"falling\", \"pin\": "
		 "\"GPIO4_0\", \"bank_pin\": \"GPIO4_A0\", \"handle\": 31, "
		 "\"seqno\": 3, \"line_seqno\": 9, \"lost\": 2}\n"},
		{EdgeKind::claimEnded, 7000000000, 0,
		 "7.000000000 claim-ended GPIO4_A0 seqno=3 line_seqno=9\n",
		 "{\"timestamp_ns\": 7000000000, \"event\": \"claim-ended\", "
		 "\"pin\": \"GPIO4_0\", \"bank_pin\": \"GPIO4_A0\", \"handle\": "
		 "31, \"seqno\": 3, \"line_seqno\": 9, \"lost\": 0}\n"},
	};
	for (const auto &c : cases) {
		qkgpio::EdgeEvent event;
		event.kind = c.kind;
		event.timestamp = std::chrono::nanoseconds(c.ns);
		event.seqno = 3;
		event.lineSeqno = 9;
		event.handle = 0x1F;
		event.lost = c.lost;
		EXPECT_EQ(edgeLine(event, {4, 0}), c.line);
		EXPECT_EQ(edgeJson(event, {4, 0}), c.json);
	}
}

} // namespace
