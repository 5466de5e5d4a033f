#pragma once

#include <cstdint>
#include <vector>

namespace bench {

// One reader: a process of its own, pinned to one processor, that reads
// one claim with QK_GPIO_READ as fast as it can.
struct Reader {
	std::uint32_t handle;
	int cpu;
};

// Forks one process per reader, waits until all of them are pinned and
// have the device open, starts them together and returns the calls per
// second of them all: their calls over the time from the first one's start
// to the last one's end. Throws when a reader fails.
double readsPerSecond(const std::vector<Reader> &readers, int calls);

// The number of processors online.
int onlineCpus();

} // namespace bench
