// SPDX-License-Identifier: MIT
#include "event_text.hpp"

#include <cstdio>
#include <ctime>

#include "claim_text.hpp"
#include "qkgpio/base/hex.hpp"
#include "qkgpio/base/hex_bytes.hpp"

namespace qkgpio::tool {

// Turns a claim event into one newline-terminated line, as plain text or as a JSON object. Both
// forms carry the same time, sequence number and kind, with the time made by timeText. What
// follows depends on the event: a lost record adds its count, a record with a claim adds the
// claim's fields.
std::string timeText(std::chrono::system_clock::time_point time)
{
	using namespace std::chrono;
	const auto since = time.time_since_epoch();
	// floor rounds towards the past, so the remainder stays within 0 to 999999 even before 1970:
	// -0.25 s becomes second -1 plus 750000 microseconds, where truncation would leave a negative
	// fraction.
	const auto seconds = floor<std::chrono::seconds>(since);
	const auto micros = duration_cast<microseconds>(since - seconds);
	const std::time_t whole = static_cast<std::time_t>(seconds.count());
	std::tm utc{};
	::gmtime_r(&whole, &utc);
	char text[sizeof("2026-12-25T17:55:01.123456Z") + 8];
	const std::size_t length =
		std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &utc);
	std::snprintf(text + length, sizeof(text) - length, ".%06dZ",
		      static_cast<int>(micros.count()));
	return text;
}

std::string eventLine(const ClaimEvent &event)
{
	char kind[sizeof("forgotten ")];
	std::snprintf(kind, sizeof(kind), "%-9s",
		      std::string(toString(event.kind)).c_str());
	std::string line = timeText(event.time) + " " + kind +
			   " seq=" + std::to_string(event.seq);
	// seq is the first record lost, hence the -1 for the last: seq 7 with count 3 covers 7 to 9.
	if (event.kind == ClaimEvent::Kind::lost)
		return line + " count=" + std::to_string(event.count) +
		       " (records " + std::to_string(event.seq) + " to " +
		       std::to_string(event.seq + event.count - 1) +
		       " dropped: read too late)\n";
	if (!event.hasClaim())
		return line + "\n";
	const ClaimInfo &claim = event.claim;
	line += " handle=" + base::hex(claim.handle) +
		" pin=" + claim.pin.lineName() +
		" owner=" + base::escapeHexBytes(claim.owner) +
		" kind=" + std::to_string(claim.kind) +
		" process=" + base::escapeHexBytes(claim.process) +
		" tgid=" + std::to_string(claim.tgid) +
		" pid=" + std::to_string(claim.pid);
	return line + (event.held ? " held=1\n" : "\n");
}

std::string eventJson(const ClaimEvent &event)
{
	JsonObject object;
	object.addString("time", timeText(event.time))
		.addNumber("seq", static_cast<std::int64_t>(event.seq))
		.addString("event", toString(event.kind));
	if (event.kind == ClaimEvent::Kind::lost)
		object.addNumber("count", static_cast<std::int64_t>(event.count));
	if (event.hasClaim()) {
		const JsonObject claim = claimObject(event.claim);
		// held is written as true or false here, while the text line mentions it only when set.
		object.addMembers(claim).addBool("held", event.held);
	}
	return object.text() + "\n";
}

} // namespace qkgpio::tool
