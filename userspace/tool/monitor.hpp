// SPDX-License-Identifier: MIT
#pragma once

#include "command_line.hpp"
#include "session.hpp"

namespace qkgpio::tool {

// qkgpio monitor [PIN...] [--json] [--count N]: one line per change of the
// claims, as the module's events file records it, of the given pins only
// if any, until Ctrl-C, N lines or the end of the file; a line for records
// the module dropped.
void monitor(Session &session, const CommandLine &line, Operands &operands);

} // namespace qkgpio::tool
