// SPDX-License-Identifier: MIT
// Timing faults that only two processors show, driven by kernel threads of
// the test module qkgpio_race: two requests of one pin and owner at the
// same instant, a record that its caller rewrites while the request
// sleeps, and line operations on records that are being retired. On one
// processor the same runs interleave at each sleep.
#include <cstdio>
#include <string>

#include <gmock/gmock.h>

#include "support/board_test.hpp"
#include "support/board_traits.hpp"
#include "support/cdev_line.hpp"
#include "support/files.hpp"
#include "support/quiet_module_lines.hpp"
#include "support/text.hpp"

namespace board {
namespace {

using ::testing::IsEmpty;
using ::testing::MatchesRegex;

const std::string raceDir = "/sys/kernel/debug/qkgpio-race/";

class Race : public BoardTest {};

TEST_F(Race, SimultaneousRequestsOfOnePinAndOwnerShareOneClaim)
{
	writeFile(raceDir + "same_pin", "500");

	const std::string result = readFile(raceDir + "result");
	EXPECT_EQ(result, "rounds=500 refused=0 split=0\n");
	EXPECT_EQ(readFile("/proc/driver/qk_gpio/claims"), "");
	EXPECT_THAT(linesNotRequestable(20), IsEmpty());
	std::printf("same pin and owner: %s", result.c_str());
}

TEST_F(Race, ARecordRewrittenDuringItsRequestMakesNoClaimOutOfRange)
{
	writeFile(raceDir + "flip", "5");

	const std::string result = readFile(raceDir + "result");
	EXPECT_THAT(result, MatchesRegex("requests=[0-9]+ granted=[1-9][0-9]*\n"));
	EXPECT_EQ(readFile("/proc/driver/qk_gpio/claims"), "");
	EXPECT_THAT(linesNotRequestable(20), IsEmpty());
	std::printf("flipped record: %s", result.c_str());
}

// Records retired and freed while another processor looks them up and
// holds them: a use after free would show as a KASAN report.
TEST_F(Race, LineOperationsAgainstCancelAndRetireOnAnotherProcessor)
{
	writeFile(raceDir + "churn", "10");

	const std::string result = readFile(raceDir + "result");
	EXPECT_THAT(result, MatchesRegex("loops=[1-9][0-9]* live=[1-9][0-9]* "
					 "renewals=[1-9][0-9]*\n"));
	EXPECT_EQ(readFile("/proc/driver/qk_gpio/claims"), "");
	EXPECT_THAT(linesNotRequestable(20), IsEmpty());
	std::printf("churn: %s", result.c_str());
}

// Reads and writes that hold nothing, on one processor, against a cancel
// on the other and an immediate request of the pin by another owner: the
// request is granted every time, and no write of the first claim reaches
// the line once it is given back, so the second owner's line stays low.
TEST_F(Race, WritesWithoutAHoldNeverDriveALineGivenBack)
{
	if (controllerSleeps())
		GTEST_SKIP() << "the board's controller sleeps: QkGpio never "
				"takes the hold-free writes on its lines";
	const QuietModuleLines quiet;
	writeFile(raceDir + "reclaim", "2000");

	const std::string result = readFile(raceDir + "result");
	EXPECT_THAT(result, MatchesRegex("rounds=2000 refused=0 driven=0 "
					 "writes=[1-9][0-9]*\n"));
	EXPECT_EQ(readFile("/proc/driver/qk_gpio/claims"), "");
	EXPECT_THAT(linesNotRequestable(20), IsEmpty());
	std::printf("reclaimed pin: %s", result.c_str());
}

} // namespace
} // namespace board
