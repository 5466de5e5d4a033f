// The consumer project, built against a staged install of QkGpio and run
// here by tests/install/install_test.sh: found with find_package and with
// pkg-config, both work on the board.
#include <gmock/gmock.h>

#include "support/board_test.hpp"
#include "support/gpio_holders.hpp"
#include "support/program_run.hpp"

namespace board {
namespace {

using ::testing::IsEmpty;

class Consumer : public BoardTest {};

TEST_F(Consumer, RunsFoundWithFindPackageAndWithPkgConfig)
{
	const std::string expected =
		"qkgpio " + std::string(qkgpio::version()) +
		"\nclaimed GPIO2_A7, drove it high, found it listed, "
		"cancelled it\n";
	for (const char *program : {"/bin/qkgpio-consumer-cmake",
				    "/bin/qkgpio-consumer-pkg-config"}) {
		const auto run = ProgramRun::run({program});
		EXPECT_EQ(run.status, 0) << program << "\n" << run.err;
		EXPECT_EQ(run.out, expected) << program;
		EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"),
			    IsEmpty())
			<< program;
	}
}

} // namespace
} // namespace board
