// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <map>
#include <cstdint>
#include <string>
#include <vector>

namespace board {

// The QkDemux stand-in: what it received, and whether it refuses claims.
class QkDemux {
public:
	struct Event {
		bool cancel = false;
		std::string pin;
		std::string owner;
		std::uint32_t mask = 0;
		int kernel = 0; // claims only
		int result = 0; // claims only
		std::array<std::uint8_t, 40> raw{};
	};

	static std::vector<Event> events();
	static void clear();
	static void refuseAll(int result);
	static void refusePin(const std::string &pinName, int result);
	static void refuseNone();
	// Refuses each claim with probability percent/100.
	static void refuseShare(unsigned int percent, int result);

	// Totals since load or the last clearTally(), and the number of
	// releases of each control mask.
	struct Tally {
		unsigned long claims = 0;
		unsigned long refused = 0;
		unsigned long releases = 0;
		std::map<std::uint32_t, unsigned long> releasesByMask;
	};
	static Tally tally();
	static void clearTally();

	// The 40 bytes that a claim of pin and owner with mask must carry.
	static std::array<std::uint8_t, 40> record(const std::string &pinName,
						   const std::string &owner,
						   std::uint32_t mask);
};

} // namespace board
