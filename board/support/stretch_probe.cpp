// SPDX-License-Identifier: MIT
#include "stretch_probe.hpp"

#include <string>

#include "files.hpp"
#include "kernel_module.hpp"

namespace board {

namespace {

// Loads the probe module for the life of a StretchProbe and reads its measurement from debugfs,
// turning nanoseconds into microseconds: 2500 gives 2.5.
const KernelModule probeModule{"qkboard_probe.ko", "qkboard_probe"};
const std::string probeDir = "/sys/kernel/debug/qkboard-probe/";

} // namespace

StretchProbe::StretchProbe()
{
	probeModule.ensureLoaded();
}

StretchProbe::~StretchProbe()
{
	// unload() gives a refusal as its result, which is dropped here.
	probeModule.unload();
}

void StretchProbe::reset() const
{
	writeFile(probeDir + "reset", "1\n");
}

double StretchProbe::longestMicros() const
{
	return std::stod(readFile(probeDir + "longest_gap_ns")) / 1000;
}

} // namespace board
