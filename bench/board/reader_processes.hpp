// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

// The device a reader reads through.
enum class Source {
	qkgpio, // QK_GPIO_READ of a claim
	limit,	// QKBOARD_LIMIT_READ of the reference device's line
};

// One reader: a process of its own, pinned to one processor, that reads
// as fast as it can.
struct Reader {
	Source source;
	std::uint32_t handle; // the claim's, for Source::qkgpio
	int cpu;
};

// Forks one process per reader, waits until all of them are pinned and
// have their device open, starts them together and returns the calls per
// second of them all: their calls over the time from the first one's start
// to the last one's end. Throws when a reader fails.
double readsPerSecond(const std::vector<Reader> &readers, int calls);

// The number of processors online.
int onlineCpus();

} // namespace bench
