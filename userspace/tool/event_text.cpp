#include "event_text.hpp"

#include <cstdio>
#include <ctime>

#include "claim_text.hpp"
#include "qkgpio/base/hex.hpp"
#include "qkgpio/base/hex_bytes.hpp"

namespace qkgpio::tool {

std::string timeText(std::chrono::system_clock::time_point time)
{
	using namespace std::chrono;
	const auto since = time.time_since_epoch();
	const auto seconds = floor<std::chrono::seconds>(since);
	const auto millis = duration_cast<milliseconds>(since - seconds);
	const std::time_t whole = static_cast<std::time_t>(seconds.count());
	std::tm utc{};
	::gmtime_r(&whole, &utc);
	char text[sizeof("2026-12-25T17:55:01.123Z") + 8];
	const std::size_t length =
		std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &utc);
	std::snprintf(text + length, sizeof(text) - length, ".%03dZ",
		      static_cast<int>(millis.count()));
	return text;
}

std::string eventLine(const ClaimEvent &event)
{
	const ClaimInfo &claim = event.claim;
	char kind[sizeof("cancelled ")];
	std::snprintf(kind, sizeof(kind), "%-9s",
		      std::string(toString(event.kind)).c_str());
	return timeText(event.time) + " " + kind +
	       " handle=" + base::hex(claim.handle) +
	       " pin=" + claim.pin.muxName() +
	       " owner=" + base::escapeHexBytes(claim.owner) +
	       " kind=" + std::to_string(claim.kind) +
	       " process=" + base::escapeHexBytes(claim.process) +
	       " tgid=" + std::to_string(claim.tgid) +
	       " pid=" + std::to_string(claim.pid) + "\n";
}

std::string eventJson(const ClaimEvent &event)
{
	JsonObject object;
	object.addString("time", timeText(event.time))
		.addString("event", toString(event.kind))
		.addMembers(claimObject(event.claim));
	return object.text() + "\n";
}

std::string missedLine(std::chrono::system_clock::time_point time,
		       std::uint64_t count)
{
	return timeText(time) + " note: " + std::to_string(count) +
	       (count == 1 ? " change was" : " changes were") +
	       " missed (too short for the listing to show)\n";
}

std::string missedJson(std::chrono::system_clock::time_point time,
		       std::uint64_t count)
{
	return "{\"time\": " + jsonString(timeText(time)) +
	       ", \"event\": \"missed\", \"count\": " + std::to_string(count) +
	       "}\n";
}

} // namespace qkgpio::tool
