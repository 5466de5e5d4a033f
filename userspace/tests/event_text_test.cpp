#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "event_text.hpp"

namespace {

using namespace qkgpio::tool;
using qkgpio::ClaimEvent;

// 2026-12-25T17:55:01.023Z
const auto when = std::chrono::system_clock::time_point(
	std::chrono::milliseconds(1798221301023));
const ClaimEvent audio{when, ClaimEvent::Kind::claimed,
		       {0x1F, {3, 13}, "a b", 2, "qk\"gpio", 71, 72, 0x1, false}};

TEST(EventText, StampsUtcWithMilliseconds)
{
	EXPECT_EQ(timeText(when), "2026-12-25T17:55:01.023Z");
	EXPECT_EQ(timeText(std::chrono::system_clock::time_point()),
		  "1970-01-01T00:00:00.000Z");
}

TEST(EventText, PrintsAChangeAsALineAndAsJson)
{
	EXPECT_EQ(eventLine(audio),
		  "2026-12-25T17:55:01.023Z claimed   handle=0x1F pin=GPIO3_B5 "
		  "owner=a\\x20b kind=2 process=qk\"gpio tgid=71 pid=72\n");
	ClaimEvent cancelled = audio;
	cancelled.kind = ClaimEvent::Kind::cancelled;
	EXPECT_EQ(eventLine(cancelled).substr(24, 11), " cancelled ");
	EXPECT_EQ(eventJson(audio),
		  "{\"time\": \"2026-12-25T17:55:01.023Z\", \"event\": "
		  "\"claimed\", \"handle\": 31, \"pin\": \"GPIO3_13\", "
		  "\"bank_pin\": \"GPIO3_B5\", \"group\": 3, \"num\": 13, "
		  "\"line\": 109, \"owner\": \"a b\", \"kind\": 2, \"process\": "
		  "\"qk\\\"gpio\", \"tgid\": 71, \"pid\": 72, \"mask\": 1, "
		  "\"ended\": false}\n");
}

TEST(EventText, NotesMissedChanges)
{
	EXPECT_EQ(missedLine(when, 1),
		  "2026-12-25T17:55:01.023Z note: 1 change was missed (too "
		  "short for the listing to show)\n");
	EXPECT_EQ(missedLine(when, 2),
		  "2026-12-25T17:55:01.023Z note: 2 changes were missed (too "
		  "short for the listing to show)\n");
	EXPECT_EQ(missedJson(when, 2),
		  "{\"time\": \"2026-12-25T17:55:01.023Z\", \"event\": "
		  "\"missed\", \"count\": 2}\n");
}

} // namespace
