// SPDX-License-Identifier: MIT
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_line.hpp"
#include "commands.hpp"

namespace {

using namespace qkgpio::tool;
using qkgpio::Direction;
using qkgpio::Level;
using qkgpio::Pin;

// Checks how the tool turns its words into a command, operands and options, and how it reads the
// values in them, such as periods, levels, numbers and pins. The first two helpers take the place
// of main(): one builds an argument array and parses it, the other gives the message of the usage
// error that this raises. The help texts are checked as well, with one test walking the whole
// command table, so that a command added there is covered without a change here.
CommandLine parse(const std::vector<std::string> &words)
{
	// The program's name comes first, as in main(); the other pointers lead into words, which
	// outlives the call.
	std::vector<const char *> argv{"qkgpio"};
	for (const auto &word : words)
		argv.push_back(word.c_str());
	return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

std::string usageErrorOf(const std::vector<std::string> &words)
{
	try {
		parse(words);
	} catch (const UsageError &error) {
		return error.what();
	}
	// Stands for no error, so that a case that parses by mistake shows up as a mismatch.
	return "(parsed)";
}

TEST(CommandLine, TakesOptionsWhereverTheyStand)
{
	struct Case {
		std::vector<std::string> words;
		std::string device;
		std::string command;
		std::vector<std::string> operands;
	};
	// The device may stand before or after the command and be given in one word or two. After --,
	// -1 is an operand and not an option.
	const Case cases[] = {
		{{"list"}, "/dev/qk_gpio", "list", {}},
		{{"--device=/dev/x", "read", "0x1"}, "/dev/x", "read", {"0x1"}},
		{{"read", "--device", "/dev/x", "0x1"}, "/dev/x", "read", {"0x1"}},
		{{"read", "0x1", "-d", "/dev/x"}, "/dev/x", "read", {"0x1"}},
		{{"read", "0x1", "--device=/dev/x"}, "/dev/x", "read", {"0x1"}},
		{{"write", "--", "0x1", "-1"}, "/dev/qk_gpio", "write",
		 {"0x1", "-1"}},
		{{}, "/dev/qk_gpio", "", {}},
	};
	for (const auto &c : cases) {
		const auto line = parse(c.words);
		EXPECT_EQ(line.devicePath, c.device) << c.words.size();
		EXPECT_EQ(line.command, c.command);
		EXPECT_EQ(line.operands, c.operands);
		// Stays 0 in the cases with --device too: that option sets the path but no bit here.
		EXPECT_EQ(line.given, 0u);
	}
}

TEST(CommandLine, ReadsTheOptionsOfSet)
{
	const auto line = parse({"set", "GPIO3_B5", "--owner=audio", "on",
				 "--keep", "-m", "0x10"});
	EXPECT_EQ(line.command, "set");
	EXPECT_EQ(line.operands, (std::vector<std::string>{"GPIO3_B5", "on"}));
	EXPECT_EQ(line.owner, "audio");
	EXPECT_TRUE(line.keep);
	EXPECT_EQ(line.mask, 0x10u);
	EXPECT_EQ(line.given, ownerOption | keepOption | maskOption);

	const auto json = parse({"-j", "list", "--help", "--version"});
	EXPECT_TRUE(json.json && json.help && json.version);
	// Only --json leaves a bit: --help and --version set their flags without one.
	EXPECT_EQ(json.given, unsigned(jsonOption));

	const auto monitor = parse({"monitor", "3:13", "--count", "2", "-j"});
	EXPECT_EQ(monitor.operands, (std::vector<std::string>{"3:13"}));
	EXPECT_EQ(monitor.count, 2u);
	EXPECT_EQ(monitor.given, jsonOption | countOption);
	EXPECT_EQ(optionName(countOption), "--count");

	// --num-events is another name for --count and sets the same bit. A timeout without a unit is
	// in seconds, so 1.5 is 1500 ms.
	const auto edges = parse({"edges", "4:0", "-o", "b", "--rising",
				  "--num-events=5", "--debounce", "10ms",
				  "--timeout=1.5", "--bias", "Pull-Up"});
	EXPECT_EQ(edges.operands, (std::vector<std::string>{"4:0"}));
	EXPECT_TRUE(edges.rising);
	EXPECT_FALSE(edges.falling);
	EXPECT_EQ(edges.count, 5u);
	EXPECT_EQ(edges.debounce, std::chrono::microseconds(10000));
	EXPECT_EQ(edges.timeout, std::chrono::milliseconds(1500));
	EXPECT_EQ(edges.bias, qkgpio::Bias::pullUp);
	EXPECT_EQ(edges.given, ownerOption | risingOption | countOption |
				       debounceOption | timeoutOption |
				       biasOption);
	EXPECT_EQ(optionName(fallingOption), "--falling");
	EXPECT_EQ(optionName(biasOption), "--bias");
}

TEST(CommandLine, ReadsPeriodsInTheirUnitsAndBiases)
{
	using std::chrono::nanoseconds;
	struct Case {
		std::string text;
		std::string defaultUnit;
		std::int64_t ns;
	};
	// The default unit counts only when the text names none: 250 with us is 250000 ns, while 1.5s
	// with us stays 1.5 seconds.
	const Case cases[] = {
		{"10ms", "us", 10000000},     {"500us", "s", 500000},
		{"250", "us", 250000},	      {"1.5s", "us", 1500000000},
		{"2", "s", 2000000000},	      {"0.000001s", "us", 1000},
		{"1.25ms", "s", 1250000},     {"0", "us", 0},
		{"7ns", "s", 7},
	};
	for (const auto &c : cases)
		EXPECT_EQ(parsePeriod(c.text, c.defaultUnit, "P"), nanoseconds(c.ns))
			<< c.text;
	// 1.0000000001s would need a tenth of a nanosecond, and 3601s is well formed but too long. The
	// others break the form: no digits, an unknown unit, a point without digits on both sides, a
	// sign or a space.
	for (const char *text : {"", "ms", "1m", "1.s", ".5s", "1..5s", "-1ms",
				 "1.0000000001s", "1 ms", "3601s"})
		EXPECT_THROW(parsePeriod(text, "s", "P"), UsageError) << text;

	EXPECT_EQ(parseBias("as-is"), qkgpio::Bias::asIs);
	EXPECT_EQ(parseBias("PULL-DOWN"), qkgpio::Bias::pullDown);
	EXPECT_EQ(parseBias("disabled"), qkgpio::Bias::disabled);
	EXPECT_THROW(parseBias("pullup"), UsageError);
}

TEST(CommandLine, NamesWhatIsWrongWithIt)
{
	struct Case {
		std::vector<std::string> words;
		std::string message;
	};
	// An unknown option is named without its =value. A missing argument is told apart from an
	// empty one: --device at the end needs an argument, while --device= wants a PATH.
	const Case cases[] = {
		{{"list", "--frobnicate"}, "unknown option '--frobnicate'"},
		{{"list", "--frobnicate=1"}, "unknown option '--frobnicate'"},
		{{"-x", "list"}, "unknown option '-x'"},
		{{"read", "--device"}, "option '--device' needs an argument"},
		{{"read", "-d"}, "option '-d' needs an argument"},
		{{"list", "--json=yes"}, "option '--json' takes no argument"},
		{{"set", "--mask=0xZ"}, "--mask is a 32-bit number, decimal or "
					"0x-prefixed hexadecimal, not '0xZ'"},
		{{"--device=", "list"}, "--device wants a PATH"},
		{{"monitor", "--count=0"}, "--count wants 1 or more"},
		{{"monitor", "-n", "x"}, "--count is a 32-bit number, decimal "
					 "or 0x-prefixed hexadecimal, not 'x'"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(usageErrorOf(c.words), c.message) << c.message;
}

TEST(CommandLine, ReadsLevelsInEveryNameAndCase)
{
	for (const char *text : {"0", "low", "LOW", "off", "Off", "inactive",
				 "INACTIVE", "false", "False"})
		EXPECT_EQ(parseLevel(text), Level::low) << text;
	for (const char *text : {"1", "high", "High", "on", "ON", "active",
				 "Active", "true", "TRUE"})
		EXPECT_EQ(parseLevel(text), Level::high) << text;
	// The whole word has to match: a beginning such as hi, a longer word such as lowx and a number
	// such as 01 are refused.
	for (const char *text : {"2", "", "hi", "yes", "01", "lowx"})
		EXPECT_THROW(parseLevel(text), UsageError) << text;
}

TEST(CommandLine, ReadsNumbersDirectionsAndPins)
{
	EXPECT_EQ(parseNumber("31", "N"), 31u);
	EXPECT_EQ(parseNumber("0x3E7", "N"), 0x3E7u);
	EXPECT_EQ(parseNumber("0Xffffffff", "N"), 0xFFFFFFFFu);
	// 4294967296 is 2^32, one more than the largest value taken above.
	for (const char *text : {"", "0x", "-1", "4294967296", "1k", " 1",
				 "0x1g"})
		EXPECT_THROW(parseNumber(text, "N"), UsageError) << text;

	EXPECT_EQ(parseDirection("IN"), Direction::input);
	EXPECT_EQ(parseDirection("output"), Direction::output);
	EXPECT_EQ(parseDirection("0"), Direction::input);
	EXPECT_EQ(parseDirection("1"), Direction::output);
	EXPECT_THROW(parseDirection("up"), UsageError);

	EXPECT_EQ(parsePin("GPIO3_B5"), (Pin{3, 13}));
	// A global line number: 3 * 32 + 13 = 109.
	EXPECT_EQ(parsePin("109"), (Pin{3, 13}));
	EXPECT_THROW(parsePin("GPIO5_0"), UsageError);
}

TEST(CommandLine, OperandsAreTakenInOrderAndAllUsed)
{
	const std::vector<std::string> words{"0x1", "high", "extra"};
	Operands operands(words);
	EXPECT_EQ(operands.number("HANDLE"), 1u);
	EXPECT_EQ(operands.level(), Level::high);
	// The word extra is still left over; the failed check does not take it, so it can be read
	// next.
	EXPECT_THROW(operands.finish(), UsageError);
	operands.word("X");
	EXPECT_NO_THROW(operands.finish());
	EXPECT_THROW(operands.word("PIN"), UsageError);
}

TEST(Help, EveryCommandHasItsOwnAndTheAmplifierRangeIsStated)
{
	for (const auto &command : commands()) {
		const std::string help = commandHelp(command);
		// Without a synopsis no blank is left after the name.
		const std::string usage =
			"usage: qkgpio " + std::string(command.name) +
			(command.synopsis.empty()
				 ? ""
				 : " " + std::string(command.synopsis)) +
			"\n\n";
		EXPECT_EQ(help.substr(0, usage.size()), usage) << command.name;
		// The blank after the name keeps set from being found in the row of set-direction.
		EXPECT_NE(overviewHelp().find("  " + std::string(command.name) +
					      " "),
			  std::string::npos)
			<< command.name;
	}
	// The 21 characters are the usage line, 19 long, and two line ends.
	EXPECT_EQ(commandHelp(*findCommand("print")).substr(0, 21),
		  "usage: qkgpio print\n\n");
	// Counts above 4 are taken, and send 4: both texts say so.
	for (const std::string &help :
	     {commandHelp(*findCommand("amp")), overviewHelp()}) {
		EXPECT_NE(help.find("0 only drives the line low, 1 to 4 send"),
			  std::string::npos);
		EXPECT_NE(help.find("any larger COUNT sends 4"), std::string::npos);
		EXPECT_EQ(help.find("0 to 4"), std::string::npos);
	}
	EXPECT_EQ(findCommand("frobnicate"), nullptr);
}

TEST(Help, ACommandShowsTheNotesOfWhatItTakesOnly)
{
	// The flags say which notes the command's help must hold; false means that the note must be
	// missing.
	struct Case {
		const char *command;
		bool pin;
		bool level;
		bool number;
	};
	const Case cases[] = {
		{"list", true, false, false},
		{"print", false, false, false},
		{"info", true, false, false},
		{"set", true, true, true},
		{"get", true, false, true},
		{"request", true, false, true},
		{"cancel", true, false, true},
		{"write", true, true, true},
		{"set-direction", true, true, true},
		{"monitor", true, false, true},
		{"wait-free", true, false, false},
	};
	for (const auto &c : cases) {
		const std::string help = commandHelp(*findCommand(c.command));
		EXPECT_EQ(help.find("PIN is GROUP:NUM") != std::string::npos,
			  c.pin)
			<< c.command;
		EXPECT_EQ(help.find("LEVEL is 0/1") != std::string::npos,
			  c.level)
			<< c.command;
		EXPECT_EQ(help.find("Numbers are decimal") != std::string::npos,
			  c.number)
			<< c.command;
	}
	EXPECT_NE(overviewHelp().find("PIN is GROUP:NUM"), std::string::npos);
}

} // namespace
