// SPDX-License-Identifier: MIT
// The consumer project, built against staged installs of QkGpio and run
// here by tests/install/install_test.sh: each build of the library as a
// recipe makes it, found with find_package and with pkg-config, works on
// the board.
#include <filesystem>

#include <gmock/gmock.h>

#include "support/board_test.hpp"
#include "support/gpio_holders.hpp"
#include "support/program_run.hpp"

namespace board {
namespace {

using ::testing::IsEmpty;

class Consumer : public BoardTest {};

TEST_F(Consumer, RunsBuiltAgainstEachInstall)
{
	const std::string expected =
		"qkgpio " + std::string(qkgpio::version()) +
		"\nclaimed GPIO2_A7, drove it high, found it listed, "
		"cancelled it\n";
	int programs = 0;
	for (const auto &entry : std::filesystem::directory_iterator("/bin")) {
		const std::string program = entry.path().string();
		if (!entry.path().filename().string().starts_with(
			    "qkgpio-consumer-"))
			continue;
		++programs;
		const auto run = ProgramRun::run({program});
		EXPECT_EQ(run.status, 0) << program << "\n" << run.err;
		EXPECT_EQ(run.out, expected) << program;
		EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"),
			    IsEmpty())
			<< program;
	}
	// The recipes' builds, each found both ways.
	EXPECT_EQ(programs, 4);
}

} // namespace
} // namespace board
