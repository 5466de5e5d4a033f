// SPDX-License-Identifier: MIT
// The corpus of the listing's and the events file's lines
// (tests/common/formats/), as the library's records.
#pragma once

#include <cstdint>
#include <ios>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "qkgpio/claim_event.hpp"
#include "qkgpio/claim_info.hpp"
#include "qkgpio/test/format_cases.hpp"

namespace qkgpio {

// How a failed check shows a claim and a record: every field, names
// escaped.
inline void PrintTo(const ClaimInfo &claim, std::ostream *os)
{
	*os << std::hex << "{handle 0x" << claim.handle << std::dec << " pin "
	    << claim.pin.lineName() << " owner '" << escapeBytes(claim.owner)
	    << "' kind " << claim.kind << " process '"
	    << escapeBytes(claim.process) << "' tgid " << claim.tgid << " pid "
	    << claim.pid << std::hex << " mask 0x" << claim.mask << std::dec
	    << " ended " << claim.ended << "}";
}

inline void PrintTo(const ClaimEvent &event, std::ostream *os)
{
	*os << "{seq " << event.seq << " " << toString(event.kind) << " ";
	PrintTo(event.claim, os);
	*os << " held " << event.held << " count " << event.count << " time "
	    << event.time.time_since_epoch().count() << "}";
}

} // namespace qkgpio

namespace qkgpio::test {

inline const std::string listingCasesPath =
	QKGPIO_FORMATS_DIR "/listing.cases";
inline const std::string eventsCasesPath = QKGPIO_FORMATS_DIR "/events.cases";

// The keys of a claim in both files.
inline const std::set<std::string_view> claimKeys = {
	"handle", "pin",     "bank_pin", "group", "num", "owner",
	"kind",	  "process", "tgid",     "pid",	  "mask", "ended",
};

// The claim of a case's fields. pin and bank_pin are the names that the
// test checks against the parsed claim's Pin.
inline ClaimInfo corpusClaim(const FormatCase &c)
{
	return ClaimInfo{
		static_cast<std::uint32_t>(c.number("handle")),
		Pin{static_cast<std::uint32_t>(c.number("group")),
		    static_cast<std::uint32_t>(c.number("num"))},
		c.bytes("owner"),
		static_cast<int>(c.number("kind")),
		c.bytes("process"),
		static_cast<int>(c.number("tgid")),
		static_cast<int>(c.number("pid")),
		static_cast<std::uint32_t>(c.number("mask")),
		c.flag("ended"),
	};
}

// The value that a line gives @key: the text after " key=" up to the next
// blank.
inline std::string fieldOfLine(std::string_view line, std::string_view key)
{
	const std::string start = " " + std::string(key) + "=";
	const auto at = line.find(start);
	if (at == std::string_view::npos)
		return "(no " + std::string(key) + ")";
	const auto value = line.substr(at + start.size());
	return std::string(value.substr(0, value.find(' ')));
}

} // namespace qkgpio::test
