// SPDX-License-Identifier: MIT
#pragma once

namespace bench {

// QkGpio's edge watch against the GPIO character device's edge events, on
// two lines of one bank of the board's controller, in interleaved rounds:
// the latency from the edge's interrupt (the controller's raise time) to a
// blocked reader's return from read(2), one record per call, split at the
// time its hard handler stamped in the record, and the highest rate of a
// train of edges that each keeps up with, nothing lost. Prints two tables;
// asserts nothing.
void runEdgeFigures(int rounds, int edges);

} // namespace bench
