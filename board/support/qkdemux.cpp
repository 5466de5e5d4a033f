// SPDX-License-Identifier: MIT
#include "qkdemux.hpp"

#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "files.hpp"

namespace board {
namespace {

// Exchanges text with QkDemux's debugfs files: log, refuse and tally. Reading is strict: events()
// and tally() throw on a line that does not fit the format, so a changed format cannot pass for
// missing events. The refuse methods and the two clears each write a one-line command. record()
// touches no file; it builds the bytes to compare with an event's raw.
const std::string debugfs = "/sys/kernel/debug/qkdemux/";

std::array<std::uint8_t, 40> parseRaw(const std::string &hex)
{
	std::array<std::uint8_t, 40> raw{};
	// Two hex digits make a byte, so the 40 bytes take exactly 80 characters.
	if (hex.size() != raw.size() * 2)
		throw std::runtime_error("QkDemux raw record of bad length");
	for (std::size_t i = 0; i < raw.size(); ++i)
		raw[i] = static_cast<std::uint8_t>(
			std::stoul(hex.substr(2 * i, 2), nullptr, 16));
	return raw;
}

} // namespace

std::vector<QkDemux::Event> QkDemux::events()
{
	// The owner may contain blanks, so it is matched by .* and bounded by the mask field after it;
	// kernel and result are present or absent together.
	static const std::regex pattern(
		R"(^(request|cancel) pin=(\S*) owner=(.*) mask=0x([0-9a-f]{8}))"
		R"((?: kernel=(-?\d+) result=(-?\d+))? raw=([0-9a-f]+)$)");
	std::vector<Event> events;
	std::istringstream log(readFile(debugfs + "log"));
	for (std::string line; std::getline(log, line);) {
		std::smatch match;
		if (!std::regex_match(line, match, pattern))
			throw std::runtime_error("unexpected QkDemux log line: " +
						 line);
		Event event;
		event.cancel = match[1] == "cancel";
		event.pin = match[2];
		event.owner = match[3];
		event.mask = static_cast<std::uint32_t>(
			std::stoul(match[4], nullptr, 16));
		// Groups 5 and 6 sit in one optional part, so testing one covers both. Without them the
		// event keeps its zeros.
		if (match[5].matched) {
			event.kernel = std::stoi(match[5]);
			event.result = std::stoi(match[6]);
		}
		event.raw = parseRaw(match[7]);
		events.push_back(event);
	}
	return events;
}

void QkDemux::clear()
{
	writeFile(debugfs + "log", "clear\n");
}

void QkDemux::refuseAll(int result)
{
	writeFile(debugfs + "refuse", "all " + std::to_string(result) + "\n");
}

void QkDemux::refusePin(const std::string &pinName, int result)
{
	writeFile(debugfs + "refuse",
		  "pin " + pinName + " " + std::to_string(result) + "\n");
}

void QkDemux::refuseNone()
{
	writeFile(debugfs + "refuse", "none\n");
}

void QkDemux::refuseShare(unsigned int percent, int result)
{
	writeFile(debugfs + "refuse", "share " + std::to_string(percent) + " " +
					      std::to_string(result) + "\n");
}

QkDemux::Tally QkDemux::tally()
{
	std::istringstream text(readFile(debugfs + "tally"));
	std::string line;
	Tally tally;
	if (!std::getline(text, line) ||
	    std::sscanf(line.c_str(), "claims=%lu refused=%lu releases=%lu",
			&tally.claims, &tally.refused, &tally.releases) != 3)
		throw std::runtime_error("unexpected QkDemux tally: " + line);
	// Each further line gives the releases of one mask; if there are none, the map stays empty.
	while (std::getline(text, line)) {
		std::uint32_t mask = 0;
		unsigned long releases = 0;
		if (std::sscanf(line.c_str(), "mask=0x%x releases=%lu", &mask,
				&releases) != 2)
			throw std::runtime_error("unexpected QkDemux tally line: " +
						 line);
		tally.releasesByMask[mask] = releases;
	}
	return tally;
}

void QkDemux::clearTally()
{
	writeFile(debugfs + "tally", "clear\n");
}

std::array<std::uint8_t, 40> QkDemux::record(const std::string &pinName,
					     const std::string &owner,
					     std::uint32_t mask)
{
	std::array<std::uint8_t, 40> raw{};
	// The pin fills bytes 0 to 19, the owner 20 to 35 and the mask 36 to 39. Copying at most 19
	// and 15 characters into the zeroed array leaves each name ended by a NUL: a 20-character
	// owner keeps its first 15.
	std::memcpy(raw.data(), pinName.data(), std::min<std::size_t>(pinName.size(), 19));
	std::memcpy(raw.data() + 20, owner.data(),
		    std::min<std::size_t>(owner.size(), 15));
	// The mask is stored low byte first whatever the host's byte order: 0x12345678 becomes 78 56
	// 34 12.
	for (int i = 0; i < 4; ++i)
		raw[36 + static_cast<std::size_t>(i)] =
			static_cast<std::uint8_t>(mask >> (8 * i));
	return raw;
}

} // namespace board
