// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "command_line.hpp"
#include "session.hpp"

namespace qkgpio::tool {

// qkgpio edges PIN --owner NAME [--rising] [--falling] [--debounce PERIOD]
// [--bias BIAS] [--mask MASK] [--num-events N] [--timeout PERIOD] [--json]:
// claims PIN (or joins the claim of PIN and NAME), watches its edges and
// prints one line per edge as it comes, until Ctrl-C, N edges, a quiet
// PERIOD or the claim's end; then cancels the claim if this run made it.
void edges(Session &session, const CommandLine &line, Operands &operands);

// One event as edges prints it, line end included:
//   1234.000056789 rising  GPIO3_B5 seqno=1 line_seqno=1
// the time on CLOCK_MONOTONIC in seconds; " lost=N" follows when the
// watch lost N events before this one.
std::string edgeLine(const EdgeEvent &event, const Pin &pin);
// The same as one JSON object on one line: timestamp_ns, event, pin,
// bank_pin, handle, seqno, line_seqno, lost.
std::string edgeJson(const EdgeEvent &event, const Pin &pin);

} // namespace qkgpio::tool
