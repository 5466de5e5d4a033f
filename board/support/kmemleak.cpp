// SPDX-License-Identifier: MIT
#include "kmemleak.hpp"

#include <mutex>

#include <unistd.h>

#include "files.hpp"

namespace board {

// Writes scan=off to kmemleak's control file once per process; if the write throws, the once flag
// stays unset and the next call tries again.
void stopPeriodicKmemleakScans()
{
	static std::once_flag once;
	std::call_once(once, [] {
		const char *control = "/sys/kernel/debug/kmemleak";
		if (::access(control, W_OK) == 0)
			writeFile(control, "scan=off");
	});
}

} // namespace board
