// SPDX-License-Identifier: MIT
#pragma once

namespace board {

// Stops kmemleak's periodic scans, which would write their findings into the
// kernel log in the middle of a test. Scans asked for explicitly (the runner
// asks after the tests) still run. Does nothing without kmemleak.
void stopPeriodicKmemleakScans();

} // namespace board
