// SPDX-License-Identifier: MIT
// Load, claims from several processes, unload with no file open, reload:
// many times over. Every unload gives back every line and every pin-mux
// claim; the runner's kmemleak scan afterwards finds no leak.
#include <cstdio>

#include <gmock/gmock.h>

#include "qkgpio/qkgpio.hpp"
#include "qkgpio/raw.hpp"
#include "support/boot_parameter.hpp"
#include "support/cdev_line.hpp"
#include "support/child_process.hpp"
#include "support/gpio_holders.hpp"
#include "support/kernel_module.hpp"
#include "support/kmemleak.hpp"
#include "support/qkdemux.hpp"
#include "support/text.hpp"

namespace board {
namespace {

using ::testing::IsEmpty;

// Runs load, claims from child processes and unload in a loop, and checks after each unload that
// no line is still requested. Each claim carries a mask of its own, and the pin-mux side tallies
// releases by mask, so after the last cycle each claim can be checked for exactly one release. The
// tally is cleared only in SetUp and adds up over all cycles.
constexpr std::uint32_t processCount = 3;
constexpr std::uint32_t claimsPerProcess = 4;

// Distinct per cycle, process and claim, so that each release is counted.
std::uint32_t maskOf(unsigned long cycle, std::uint32_t process,
		     std::uint32_t claim)
{
	// Cycle 2, process 1, claim 3 gives 0x00020103. The cycle has 16 bits, so masks would repeat
	// from cycle 65536 on.
	return static_cast<std::uint32_t>(cycle) << 16 | process << 8 | claim;
}

// A process's claims: its own pins, under its own owner, one an output.
int claimAndExit(unsigned long cycle, std::uint32_t process)
{
	// Requests go through the plain ioctl and are not cancelled here, so the claims outlive the
	// process and are left for the unload to give back.
	const qkgpio::Device device;
	for (std::uint32_t i = 0; i < claimsPerProcess; ++i) {
		GpioRequestInfo info{};
		info.group = process;
		info.num = i * 8;
		std::snprintf(info.aOwnerName, sizeof(info.aOwnerName),
			      "cycler%u", process);
		info.DemuxCtrlMask = maskOf(cycle, process, i);
		if (device.ioctl(QK_GPIO_REQUEST, &info) != 0)
			return 1;
		if (i == 0)
			device.setDirection(info.handle,
					    qkgpio::Direction::output,
					    qkgpio::Level::high);
	}
	return 0;
}

class LoadCycles : public ::testing::Test {
protected:
	void SetUp() override
	{
		stopPeriodicKmemleakScans();
		qkgpio_.ensureUnloaded();
		qkdemux_.ensureLoaded();
		QkDemux::refuseNone();
		QkDemux::clearTally();
	}

	void TearDown() override { qkgpio_.ensureUnloaded(); }

	const KernelModule qkgpio_{"QkGpio.ko", "QkGpio"};
	const KernelModule qkdemux_{"QkDemux.ko", "QkDemux"};
};

TEST_F(LoadCycles, EveryUnloadGivesEverythingBack)
{
	const unsigned long cycles = bootNumber("qkgpio.load_cycles", 50);
	std::vector<std::string> wrong;

	for (unsigned long cycle = 0; cycle < cycles; ++cycle) {
		ASSERT_EQ(qkgpio_.load(), 0) << "cycle " << cycle;
		for (std::uint32_t process = 0; process < processCount;
		     ++process)
			ASSERT_EQ(runInChild([cycle, process] {
					  return claimAndExit(cycle, process);
				  }),
				  0)
				<< "cycle " << cycle << " process " << process;
		ASSERT_EQ(qkgpio_.unload(), 0) << "cycle " << cycle;

		// Collected rather than asserted, so that the later cycles still run and each bad cycle is
		// named.
		if (!GpioHolders::linesLabelled("QkGpioApi_request").empty() ||
		    !linesNotRequestable().empty())
			wrong.push_back(format("cycle %lu left a line requested",
					       cycle));
	}

	const auto tally = QkDemux::tally();
	for (unsigned long cycle = 0; cycle < cycles; ++cycle)
		for (std::uint32_t process = 0; process < processCount;
		     ++process)
			for (std::uint32_t i = 0; i < claimsPerProcess; ++i) {
				const auto mask = maskOf(cycle, process, i);
				// A mask that was never released is absent from the map and counts as 0.
				const auto found = tally.releasesByMask.find(mask);
				const unsigned long releases =
					found == tally.releasesByMask.end() ?
						0 :
						found->second;
				if (releases != 1)
					wrong.push_back(format(
						"claim 0x%08X released %lu times",
						mask, releases));
			}
	EXPECT_THAT(wrong, IsEmpty());
	// Catches releases under masks the loop never looks up. With 50 cycles it is 50 * 3 * 4 = 600.
	EXPECT_EQ(tally.releases, cycles * processCount * claimsPerProcess);
	std::printf("load cycles: %lu, %u claims from %u processes each, "
		    "%lu pin-mux releases\n",
		    cycles, processCount * claimsPerProcess, processCount,
		    tally.releases);
}

} // namespace
} // namespace board
