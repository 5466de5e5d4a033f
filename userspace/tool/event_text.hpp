#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "qkgpio/claim_event.hpp"

namespace qkgpio::tool {

// A time as UTC in ISO 8601 with milliseconds: 2026-12-25T17:55:01.123Z.
std::string timeText(std::chrono::system_clock::time_point time);

// One change as the monitor prints it, line end included:
//   TIME claimed   handle=0x1 pin=GPIO3_B5 owner=audio kind=0
//        process=qkgpio tgid=71 pid=71
// (one line), names in the listing's \xHH escaping.
std::string eventLine(const ClaimEvent &event);
// The same as one JSON object on one line: time, event, then the fields
// of the claim as `qkgpio list --json` gives them.
std::string eventJson(const ClaimEvent &event);

// The note that count changes were missed, as a line and as JSON.
std::string missedLine(std::chrono::system_clock::time_point time,
		       std::uint64_t count);
std::string missedJson(std::chrono::system_clock::time_point time,
		       std::uint64_t count);

} // namespace qkgpio::tool
