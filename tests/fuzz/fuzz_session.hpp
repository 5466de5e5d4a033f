// SPDX-License-Identifier: GPL-2.0
#pragma once

#include "kernel_sim.h"
#include "module_api.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace qkfuzz {

/*
 * One fuzzer input played against a freshly booted simulated kernel: a
 * sequence of ioctls, direct calls of the exported functions and injected
 * faults, decoded from the input's bytes. Every result is checked against
 * what its operation may return, and every fault the simulation detects
 * ends the run. At the end the registry is torn down and nothing may be
 * left: no memory, no line requested by the module, no pin-mux claim of a
 * record that was not released exactly once.
 */
class FuzzSession {
public:
	FuzzSession(const std::uint8_t *data, std::size_t size);

	void run();

private:
	void step();
	void callIoctl();
	void callRequest();
	void callHandleOperation();
	void callSetter();
	void injectFault();
	void becomeAnotherTask();
	void useWatch();
	void raiseEdges();
	void finish();

	unsigned int commandCode();
	std::uintptr_t argumentAddress(const void *record, std::size_t size);
	GpioRequestInfo requestRecord();
	GpioWatchRequest watchRecord();
	u32 handle();
	std::string ownerName();

	void checkIoctlResult(unsigned int cmd, long result,
			      std::size_t logBefore);
	void noteHandle(u32 handle);
	void checkClean(const char *after);
	/* The requests that ran out of memory, which gave their pin-mux claim back. */
	std::size_t requestsOutOfMemory() const;

	static void check(bool holds, const std::string &what);
	static void checkResult(long result, std::initializer_list<long> allowed,
				const char *operation);

	FuzzedDataProvider input_;
	qksim::KernelSim &k_ = qksim::sim();
	std::vector<u32> handles_;
	/* The descriptors of the watches open. */
	std::vector<int> watches_;
	u32 firstHandle_;
	unsigned int calls_ = 0;
};

} // namespace qkfuzz
