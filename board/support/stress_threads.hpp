// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace board {

// The kernel threads of the test module qkgpio_stress.
class StressThreads {
public:
	struct Status {
		bool running = false;
		unsigned long calls = 0;
		unsigned long unexpected = 0;
		long atomicLoops = 0;
		long atomicLive = 0; // loops that found the claim standing
		long renewals = 0;
		std::string firstUnexpected;
	};
	struct Claim {
		std::uint32_t handle;
		std::uint32_t mask;
	};

	// A random mix of the exported functions for `seconds`.
	static void startMix(unsigned int seconds, unsigned int seed);
	// Read and write with interrupts masked on CPU 0 while the last CPU
	// cancels and re-requests the claim of globalLine.
	static void startAtomic(unsigned int seconds, std::uint32_t globalLine);
	static Status status();
	// Waits until the threads have ended, at most `seconds`.
	static Status waitUntilDone(unsigned int seconds);
	// The claims the mix got, in order.
	static std::vector<Claim> claims();
};

} // namespace board
