// The qkgpio tool on the board: its subcommands, output and exit status.
#include <gmock/gmock.h>

#include "support/board_gpio.hpp"
#include "support/board_test.hpp"
#include "support/gpio_holders.hpp"
#include "support/program_run.hpp"

namespace board {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

const std::string tool = "/bin/qkgpio";
constexpr int exitRefused = 1;
constexpr int exitUsage = 2;
constexpr int exitNoDevice = 3;

class Tool : public BoardTest {
protected:
	static ProgramRun qkgpio(std::vector<std::string> args)
	{
		args.insert(args.begin(), tool);
		return ProgramRun::run(args);
	}

	// Claims GPIO3_B5 for audio with the tool; returns the printed handle.
	std::string requestAudio()
	{
		const auto run = qkgpio({"request", "GPIO3_B5", "audio", "0x1"});
		EXPECT_EQ(run.status, 0) << run.err;
		EXPECT_THAT(run.out, MatchesRegex("0x[0-9A-F]+\n"));
		return run.out.substr(0, run.out.size() - 1);
	}
};

TEST_F(Tool, DrivesAClaimThatOutlivesEachRun)
{
	const std::string handle = requestAudio();
	EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"),
		    ElementsAre(109u));

	EXPECT_EQ(qkgpio({"set-direction", handle, "out", "high"}).status, 0);
	EXPECT_EQ(BoardGpio::line(109).level, 1);
	EXPECT_EQ(qkgpio({"get-direction", handle}).out, "output\n");
	EXPECT_EQ(qkgpio({"write", handle, "low"}).status, 0);
	EXPECT_EQ(qkgpio({"read", handle}).out, "low\n");
	EXPECT_EQ(qkgpio({"amp", handle, "2"}).status, 0);
	EXPECT_EQ(qkgpio({"read", handle}).out, "high\n");
	EXPECT_EQ(qkgpio({"set-direction", handle, "in"}).status, 0);
	EXPECT_FALSE(BoardGpio::line(109).output);
	EXPECT_EQ(qkgpio({"print"}).status, 0);
	EXPECT_THAT(kernelLines(), ElementsAre(HasSubstr("aOwnerName:audio")));

	EXPECT_EQ(qkgpio({"cancel", handle}).status, 0);
	EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"), IsEmpty());
}

TEST_F(Tool, ExitStatusTellsRefusalFromUsage)
{
	const std::string handle = requestAudio();

	struct Case {
		std::vector<std::string> args;
		int status;
		const char *message;
	};
	const Case cases[] = {
		{{"request", "3:13", "radio"}, exitRefused,
		 "Operation not permitted"},
		{{"read-group", handle}, exitRefused, "Operation not permitted"},
		{{"read", "0x7FFFFFFF"}, exitRefused, "0x7FFFFFFF"},
		{{"write", "0x7FFFFFFF", "high"}, exitRefused,
		 "Operation not permitted"},
		{{"request", "5:0", "audio"}, exitUsage, "not a pin"},
		{{"request", "3:13", "an-owner-of-16ch"}, exitUsage,
		 "longer than 15"},
		{{"write", handle, "maybe"}, exitUsage, "LEVEL is 0/1"},
		{{"frobnicate"}, exitUsage, "unknown command"},
		{{}, exitUsage, "missing COMMAND"},
		{{"--device", "/dev/no-such-device", "print"}, exitNoDevice,
		 "No such file"},
	};
	for (const Case &c : cases) {
		const auto run = qkgpio(c.args);
		std::string shown;
		for (const auto &arg : c.args)
			shown += arg + " ";
		EXPECT_EQ(run.status, c.status) << shown;
		EXPECT_THAT(run.err, HasSubstr(c.message)) << shown;
	}
	EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"),
		    ElementsAre(109u));
	EXPECT_EQ(qkgpio({"clear"}).status, 0);
	EXPECT_THAT(GpioHolders::linesLabelled("QkGpioApi_request"), IsEmpty());
}

} // namespace
} // namespace board
