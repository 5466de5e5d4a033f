/*
 * Keeps the qkboard_probe kernel module loaded while the object lives and talks to it through
 * debugfs: reset() writes one file, longestMicros() reads another.
 */
#include "stretch_probe.hpp"

#include <string>

#include "tests/board/support/files.hpp"
#include "tests/board/support/kernel_module.hpp"

namespace bench {

namespace {

const board::KernelModule probeModule{"qkboard_probe.ko", "qkboard_probe"};
const std::string probeDir = "/sys/kernel/debug/qkboard-probe/";

} // namespace

StretchProbe::StretchProbe()
{
	probeModule.ensureLoaded();
}

StretchProbe::~StretchProbe()
{
	probeModule.unload();
}

void StretchProbe::reset() const
{
	board::writeFile(probeDir + "reset", "1\n");
}

double StretchProbe::longestMicros() const
{
	// A reading of 2500 gives 2.5.
	return std::stod(board::readFile(probeDir + "longest_gap_ns")) / 1000;
}

} // namespace bench
