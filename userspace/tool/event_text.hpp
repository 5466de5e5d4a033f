// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <string>

#include "qkgpio/claim_event.hpp"

namespace qkgpio::tool {

// A time as UTC in ISO 8601 with microseconds:
// 2026-12-25T17:55:01.123456Z.
std::string timeText(std::chrono::system_clock::time_point time);

// One record as the monitor prints it, line end included:
//   TIME claimed   seq=6 handle=0x1 pin=GPIO3_13 owner=audio kind=0
//        process=qkgpio tgid=71 pid=71
// (one line), the pin and the names as the listing writes them; held=1 follows a
// claim that an operation still held when it was cancelled. A lost record:
//   TIME lost      seq=10 count=4 (records 10 to 13 dropped: read too late)
std::string eventLine(const ClaimEvent &event);
// The same as one JSON object on one line: time, seq, event, then for a
// claim the fields of `qkgpio list --json` and held, for lost its count.
std::string eventJson(const ClaimEvent &event);

} // namespace qkgpio::tool
