// SPDX-License-Identifier: MIT
// The longest stretch with interrupts masked during QK_GPIO_PRINT and
// during unload, as the probe module sees it on CPU 0, with 160 claims and
// with 1: the dumps are written to the console outside the registry lock,
// so the stretch does not grow with the number of claims.
#include <algorithm>
#include <cstdio>
#include <limits>

#include <gmock/gmock.h>

#include "qkgpio/qkgpio.hpp"
#include "support/kernel_module.hpp"
#include "support/kmemleak.hpp"
#include "support/qkdemux.hpp"
#include "support/stretch_probe.hpp"

namespace board {
namespace {

// A shared host stalls the emulated CPU now and then: the least of a few
// rounds is the stretch the code itself makes.
constexpr int rounds = 5;
// Generous: a stretch that grew with the claims would be about 160 times
// longer; the longest of 160 console lines is a little longer than one.
constexpr double growthFactor = 20;
constexpr double slackMicros = 1000;

struct Stretches {
	double print = std::numeric_limits<double>::max();
	double unload = std::numeric_limits<double>::max();
};

class MaskedStretch : public ::testing::Test {
protected:
	void SetUp() override
	{
		stopPeriodicKmemleakScans();
		qkgpio_.ensureUnloaded();
		qkdemux_.ensureLoaded();
		QkDemux::refuseNone();
	}

	void TearDown() override { qkgpio_.ensureUnloaded(); }

	// The least of the rounds' longest stretches, with `claims` claims.
	Stretches measure(std::uint32_t claims)
	{
		Stretches least;
		for (int round = 0; round < rounds; ++round) {
			EXPECT_EQ(qkgpio_.load(), 0);
			{
				const qkgpio::Device device;
				for (std::uint32_t line = 0; line < claims; ++line)
					device.claim({line / 32, line % 32}, "audio")
						.detach();
				probe_.reset();
				device.print();
				least.print = std::min(least.print,
						       probe_.longestMicros());
			}
			probe_.reset();
			EXPECT_EQ(qkgpio_.unload(), 0);
			least.unload =
				std::min(least.unload, probe_.longestMicros());
		}
		return least;
	}

	const KernelModule qkgpio_{"QkGpio.ko", "QkGpio"};
	const KernelModule qkdemux_{"QkDemux.ko", "QkDemux"};
	const StretchProbe probe_;
};

TEST_F(MaskedStretch, PrintAndUnloadDoNotGrowWithTheClaims)
{
	const Stretches one = measure(1);
	const Stretches all = measure(160);

	std::printf("masked stretch (us, least of %d): PRINT 1 claim %.0f, "
		    "160 claims %.0f; unload 1 claim %.0f, 160 claims %.0f\n",
		    rounds, one.print, all.print, one.unload, all.unload);
	EXPECT_LT(all.print, growthFactor * one.print + slackMicros);
	EXPECT_LT(all.unload, growthFactor * one.unload + slackMicros);
}

} // namespace
} // namespace board
