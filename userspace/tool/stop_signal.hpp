// SPDX-License-Identifier: MIT
#pragma once

namespace qkgpio::tool {

// Has Ctrl-C and SIGTERM ask the running command to stop, without
// SA_RESTART, so that a wait in poll() returns at once; the command then
// ends with status 0.
void catchStopSignals();
// Whether a stop was asked for since catchStopSignals().
bool stopRequested();

} // namespace qkgpio::tool
