// SPDX-License-Identifier: GPL-2.0
#pragma once

#include <cstdint>

namespace qksim {

/* Where and when a kernel service was called, as seen by the calling task. */
struct CallContext {
	std::uint64_t seq = 0;
	std::uint64_t timeNs = 0;
	bool irqsMasked = false;
	bool lockHeld = false;
	bool inRcu = false;
};

} // namespace qksim
