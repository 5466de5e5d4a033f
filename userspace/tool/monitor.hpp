#pragma once

#include "command_line.hpp"
#include "session.hpp"

namespace qkgpio::tool {

// qkgpio monitor [PIN...] [--json] [--count N]: one line per change of the
// claims, of the given pins only if any, until Ctrl-C or N changes; a note
// line when changes were missed.
void monitor(Session &session, const CommandLine &line, Operands &operands);

} // namespace qkgpio::tool
