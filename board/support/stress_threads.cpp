// SPDX-License-Identifier: MIT
#include "stress_threads.hpp"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "files.hpp"

namespace board {
namespace {

// Starts the stress module's kernel threads by writing to its debugfs files and follows them by
// reading others. The start methods only hand over the parameters; the end of a run is seen by
// polling status(), as waitUntilDone() does, until running is false.
const std::string debugfs = "/sys/kernel/debug/qkgpio-stress/";

} // namespace

void StressThreads::startMix(unsigned int seconds, unsigned int seed)
{
	writeFile(debugfs + "mix",
		  std::to_string(seconds) + " " + std::to_string(seed) + "\n");
}

void StressThreads::startAtomic(unsigned int seconds, std::uint32_t globalLine)
{
	writeFile(debugfs + "atomic", std::to_string(seconds) + " " +
					      std::to_string(globalLine) + "\n");
}

StressThreads::Status StressThreads::status()
{
	std::istringstream text(readFile(debugfs + "status"));
	std::string line;
	Status status;
	int running = 0;
	// All six fields must convert, so a status in another format throws instead of passing as
	// zeros.
	if (!std::getline(text, line) ||
	    std::sscanf(line.c_str(),
			"running=%d calls=%lu unexpected=%lu atomic_loops=%ld "
			"live=%ld renewals=%ld",
			&running, &status.calls, &status.unexpected,
			&status.atomicLoops, &status.atomicLive,
			&status.renewals) != 6)
		throw std::runtime_error("unexpected stress status: " + line);
	status.running = running != 0;
	// The second line may be missing; firstUnexpected is then left empty.
	std::getline(text, status.firstUnexpected);
	return status;
}

StressThreads::Status StressThreads::waitUntilDone(unsigned int seconds)
{
	const auto deadline =
		std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
	Status now = status();
	// When the time is up the last status is returned with running still true and nothing is
	// thrown, so the caller has to check it.
	while (now.running && std::chrono::steady_clock::now() < deadline) {
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		now = status();
	}
	return now;
}

std::vector<StressThreads::Claim> StressThreads::claims()
{
	std::istringstream text(readFile(debugfs + "claims"));
	std::vector<Claim> claims;
	for (std::string line; std::getline(text, line);) {
		Claim claim{};
		if (std::sscanf(line.c_str(), "handle=0x%X mask=0x%x",
				&claim.handle, &claim.mask) != 2)
			throw std::runtime_error("unexpected stress claim: " +
						 line);
		claims.push_back(claim);
	}
	return claims;
}

} // namespace board
