// SPDX-License-Identifier: MIT
// The qkgpio tool on the board: its commands, output, refusals explained
// from the claims listing, and exit status; listing and watching by a user
// who may not open the device.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include <gmock/gmock.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qkgpio/base/hex.hpp"
#include "support/board_gpio.hpp"
#include "support/board_test.hpp"
#include "support/board_traits.hpp"
#include "support/gpio_holders.hpp"
#include "support/pipe.hpp"
#include "support/program_run.hpp"
#include "support/qkdemux.hpp"
#include "support/text.hpp"

namespace board {
namespace {

using qkgpio::base::hex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

const std::string tool = "/bin/qkgpio";
// The label by which GpioHolders finds the lines that claims hold, so that the tests see a claim
// come and go without asking the tool.
const std::string label = "QkGpioApi_request";
// The tool's failure statuses: a command refused, a command line it cannot accept, and a device it
// cannot open or use.
constexpr int exitRefused = 1;
constexpr int exitUsage = 2;
constexpr int exitNoDevice = 3;

// Runs the tool as a separate process for each command and checks its effect from outside it:
// through device_, the line's state, the label of its holder and the kernel log.
class Tool : public BoardTest {
protected:
	static ProgramRun qkgpio(std::vector<std::string> args)
	{
		// args is a copy, so the program's path can be put in front as argv[0] without touching
		// the caller's list.
		args.insert(args.begin(), tool);
		return ProgramRun::run(args);
	}

	// Claims GPIO3_B5 for audio with the tool; returns the printed handle.
	std::string requestAudio()
	{
		const auto run = qkgpio({"request", "GPIO3_B5", "audio", "0x1"});
		// EXPECT rather than ASSERT: an ASSERT returns without a value, which a function that
		// returns a string cannot do.
		EXPECT_EQ(run.status, 0) << run.err;
		EXPECT_THAT(run.out, MatchesRegex("0x[0-9A-F]+\n"));
		// Drops the newline. On empty output size() - 1 wraps to the largest size, and substr
		// still gives an empty string.
		return run.out.substr(0, run.out.size() - 1);
	}

	// The one claim of the listing; fails the test unless there is one.
	qkgpio::ClaimInfo onlyClaim() const
	{
		const auto claims = device_.claims();
		EXPECT_EQ(claims.size(), 1u);
		// An empty listing has no front(): the caller gets a default claim, and its own checks go
		// on to fail instead of crashing.
		return claims.empty() ? qkgpio::ClaimInfo{} : claims.front();
	}

	static std::string shown(const std::vector<std::string> &args)
	{
		std::string text = "qkgpio";
		for (const auto &arg : args)
			text += " " + arg;
		return text;
	}
};

// Each command is a run of its own, so the handle printed by the first run must still work in the
// later ones, until cancel ends the claim.
TEST_F(Tool, DrivesAClaimThatOutlivesEachRun)
{
	if (controllerSleeps())
		GTEST_SKIP() << controllerSleepsReason;
	const std::string handle = requestAudio();
	// GPIO3_B5 is number 8 + 5 = 13 of its group, and 3 * 32 + 13 = 109 is its global line.
	EXPECT_THAT(GpioHolders::linesLabelled(label), ElementsAre(109u));

	EXPECT_EQ(qkgpio({"set-direction", handle, "out", "high"}).status, 0);
	EXPECT_EQ(BoardGpio::line(109).level, 1);
	EXPECT_EQ(qkgpio({"get-direction", handle}).out, "output\n");
	EXPECT_EQ(qkgpio({"write", handle, "low"}).status, 0);
	EXPECT_EQ(qkgpio({"read", handle}).out, "low\n");
	// The line was written low just before, so the high read after the train shows that the train
	// drove it and ended high.
	EXPECT_EQ(qkgpio({"amp", handle, "2"}).status, 0);
	EXPECT_EQ(qkgpio({"read", handle}).out, "high\n");
	EXPECT_EQ(qkgpio({"set-direction", handle, "in"}).status, 0);
	EXPECT_FALSE(BoardGpio::line(109).output);
	EXPECT_EQ(qkgpio({"print"}).status, 0);
	// print reports through the kernel log, not on its own output: one line there has to name the
	// claim's owner.
	EXPECT_THAT(kernelLines(), ElementsAre(HasSubstr("aOwnerName:audio")));

	EXPECT_EQ(qkgpio({"cancel", handle}).status, 0);
	EXPECT_THAT(GpioHolders::linesLabelled(label), IsEmpty());
}

TEST_F(Tool, WritesLevelsInEveryNameAndCase)
{
	const std::string handle = requestAudio();
	ASSERT_EQ(qkgpio({"set-direction", handle, "OUT", "Low"}).status, 0);
	// The levels alternate, starting from the low set above, so each write has to change the line:
	// a word that the tool accepted but ignored would leave the previous level and fail.
	const std::pair<const char *, int> levels[] = {
		{"1", 1},     {"0", 0},	       {"HIGH", 1},  {"low", 0},
		{"on", 1},    {"Off", 0},      {"active", 1}, {"INACTIVE", 0},
		{"True", 1},  {"false", 0},
	};
	for (const auto &[word, level] : levels) {
		EXPECT_EQ(qkgpio({"write", handle, word}).status, 0) << word;
		EXPECT_EQ(BoardGpio::line(109).level, level) << word;
	}
}

TEST_F(Tool, ListsNoClaimOneClaimAndEveryLine)
{
	// With no claim the table gives way to a sentence, while the JSON form stays a valid, empty
	// array.
	EXPECT_EQ(qkgpio({"list"}).out, "no claims\n");
	EXPECT_EQ(qkgpio({"list", "--json"}).out, "[]\n");

	const std::string handle = requestAudio();
	const auto audio = onlyClaim();
	// A column is as wide as its heading or its longest value: a tgid of 812 is padded to the 4
	// characters of TGID, one of 12345 widens the column to 5.
	const int tgidWidth =
		std::max(4, static_cast<int>(std::to_string(audio.tgid).size()));
	const int pidWidth =
		std::max(3, static_cast<int>(std::to_string(audio.pid).size()));
	// The process ids come from the claim as device_ lists it, since the run that made the claim
	// has ended and its ids are not known here.
	EXPECT_EQ(qkgpio({"list"}).out,
		  format("HANDLE  PIN       BANK_PIN  OWNER  KIND  PROCESS  "
			 "%-*s  %-*s  MASK  STATE\n"
			 "%-6s  GPIO3_13  GPIO3_B5  audio  0     qkgpio   "
			 "%-*d  %-*d  0x1   active\n",
			 tgidWidth, "TGID", pidWidth, "PID", handle.c_str(),
			 tgidWidth, audio.tgid, pidWidth, audio.pid));
	// The JSON gives the handle and the mask as decimal numbers, where the table shows them in
	// hex.
	EXPECT_EQ(qkgpio({"list", "--json"}).out,
		  format("[\n  {\"handle\": %u, \"pin\": \"GPIO3_13\", "
			 "\"bank_pin\": \"GPIO3_B5\", \"group\": 3, \"num\": 13, "
			 "\"line\": 109, \"owner\": \"audio\", \"kind\": 0, "
			 "\"process\": \"qkgpio\", \"tgid\": %d, \"pid\": %d, "
			 "\"mask\": 1, \"ended\": false}\n]\n",
			 audio.handle, audio.tgid, audio.pid));
	EXPECT_EQ(qkgpio({"cancel", handle}).status, 0);

	// Every line claimed: a listing of several pages, read in pieces.
	std::vector<std::uint32_t> handles;
	// Each line gets an owner of its own, o0, o1 and so on, so that a row can be matched to its
	// line by the owner too.
	for (std::uint32_t line = 0; line < qkgpio::Pin::lineCount; ++line)
		handles.push_back(claim(qkgpio::Pin::fromGlobalLine(line),
					format("o%u", line)));
	const auto table = qkgpio({"list"});
	const auto json = qkgpio({"list", "-j"});
	ASSERT_EQ(table.status, 0) << table.err;
	ASSERT_EQ(json.status, 0) << json.err;
	std::vector<std::string> rows = split(table.out);
	std::vector<std::string> objects = split(json.out);
	// The table has one heading above its rows, the JSON a line for each bracket. ASSERT, because
	// the loop below indexes both lists by these sizes.
	ASSERT_EQ(rows.size(), qkgpio::Pin::lineCount + 1);
	ASSERT_EQ(objects.size(), qkgpio::Pin::lineCount + 2);
	EXPECT_EQ(objects.front(), "[");
	EXPECT_EQ(objects.back(), "]");
	for (std::uint32_t line = 0; line < qkgpio::Pin::lineCount; ++line) {
		// Newest first: the last line claimed leads.
		const std::size_t at = qkgpio::Pin::lineCount - line;
		const auto pin = qkgpio::Pin::fromGlobalLine(line);
		// MatchesRegex has to match the whole row, so the row must begin with the handle and end
		// with the state.
		EXPECT_THAT(rows[at],
			    MatchesRegex(hex(handles[line]) + " +" +
					 pin.lineName() + " +" + pin.muxName() +
					 " +o" + std::to_string(line) +
					 " +0 +.*active"));
		EXPECT_THAT(objects[at],
			    StartsWith("  {\"handle\": " +
				       std::to_string(handles[line]) +
				       ", \"pin\": \"" + pin.lineName() + "\""));
		EXPECT_THAT(objects[at], HasSubstr("\"line\": " +
						   std::to_string(line) +
						   ", \"owner\": \"o" +
						   std::to_string(line) + "\""));
	}
}

// The four ways to name a pin are used in turn, GPIO3_B5, 109, 3:13 and GPIO3_13, and each must
// lead to the same line.
TEST_F(Tool, InfoShowsTheHolderTheDirectionAndTheLevel)
{
	EXPECT_EQ(qkgpio({"info", "GPIO3_B5"}).out,
		  "GPIO3_B5 (GPIO3_13, global line 109): not claimed\n");
	EXPECT_EQ(qkgpio({"info", "109", "--json"}).out,
		  "{\"pin\": \"GPIO3_13\", \"bank_pin\": \"GPIO3_B5\", "
		  "\"line\": 109, \"claims\": []}\n");

	const std::string handle = requestAudio();
	ASSERT_EQ(qkgpio({"set-direction", handle, "out", "high"}).status, 0);
	// Supplies the tgid and pid that info has to print; they belong to the finished request run,
	// not to the run of info.
	const auto claim = onlyClaim();
	EXPECT_EQ(qkgpio({"info", "3:13"}).out,
		  format("GPIO3_B5 (GPIO3_13, global line 109): held by 'audio' "
			 "(handle %s)\n"
			 "  direction: output\n"
			 "  level:     high\n"
			 "  made by:   qkgpio (tgid %d, pid %d), kind 0, mask "
			 "0x1\n",
			 handle.c_str(), claim.tgid, claim.pid));
	// The claim has the fields that list prints, followed by the direction and the level, which
	// info adds.
	EXPECT_EQ(qkgpio({"info", "GPIO3_13", "--json"}).out,
		  format("{\"pin\": \"GPIO3_13\", \"bank_pin\": \"GPIO3_B5\", "
			 "\"line\": 109, \"claims\": [{\"handle\": %u, "
			 "\"pin\": \"GPIO3_13\", \"bank_pin\": \"GPIO3_B5\", "
			 "\"group\": 3, \"num\": 13, \"line\": 109, "
			 "\"owner\": \"audio\", \"kind\": 0, \"process\": "
			 "\"qkgpio\", \"tgid\": %d, \"pid\": %d, \"mask\": 1, "
			 "\"ended\": false, \"direction\": \"output\", "
			 "\"level\": \"high\"}]}\n",
			 claim.handle, claim.tgid, claim.pid));
}

// Options may stand before, between or after the plain arguments, and take their value after an
// equals sign or as the next argument.
TEST_F(Tool, RequestTakesTheOwnerAndTheMaskAsOptions)
{
	const auto run = qkgpio({"request", "--mask=0x6", "GPIO3_B5", "--owner",
				 "audio"});
	EXPECT_EQ(run.status, 0) << run.err;
	const auto claim = onlyClaim();
	// The printed handle is compared with the listing's. The positional request below then has to
	// print the same one: its owner differs only in case, so it joins this claim.
	EXPECT_EQ(run.out, hex(claim.handle) + "\n");
	EXPECT_EQ(claim.pin, audioPin);
	EXPECT_EQ(claim.owner, "audio");
	EXPECT_EQ(claim.mask, 0x6u);
	// The positional form shares it.
	EXPECT_EQ(qkgpio({"request", "3:13", "AUDIO"}).out, run.out);
}

// Covers the three ends of a set: the claim it made is cancelled, is kept on request, or is left
// alone because it stood before.
TEST_F(Tool, SetDrivesThePinAndCancelsUnlessKept)
{
	const auto set = qkgpio({"set", "GPIO2_7", "high", "--owner=led"});
	EXPECT_EQ(set.status, 0) << set.err;
	EXPECT_EQ(set.out, "");
	EXPECT_EQ(BoardGpio::line(71).level, 1);
	EXPECT_TRUE(BoardGpio::line(71).output);
	EXPECT_THAT(GpioHolders::linesLabelled(label), IsEmpty());

	// Writes the opposite of the level left by the first set, so that the check cannot pass on the
	// old state.
	const auto kept = qkgpio({"set", "71", "LOW", "--owner", "led", "--keep",
				  "--mask=0x4"});
	EXPECT_EQ(kept.status, 0) << kept.err;
	EXPECT_EQ(BoardGpio::line(71).level, 0);
	const auto claim = onlyClaim();
	// With --keep the handle is printed, since a later command needs it to reach the claim;
	// without it the output was empty.
	EXPECT_EQ(kept.out, hex(claim.handle) + "\n");
	EXPECT_EQ(claim.owner, "led");
	EXPECT_EQ(claim.mask, 0x4u);

	// The same pin and owner join the kept claim, which stays.
	const auto shared = qkgpio({"set", "GPIO2_A7", "on", "--owner", "LED"});
	EXPECT_EQ(shared.status, 0) << shared.err;
	// Leaving the claim in place is not an error: the status is 0, and the note goes to the error
	// stream, away from the output.
	EXPECT_EQ(shared.err, "qkgpio: GPIO2_A7 stays claimed: this run "
			      "joined the claim " + hex(claim.handle) +
				      " that stood before\n");
	EXPECT_EQ(BoardGpio::line(71).level, 1);
	EXPECT_THAT(GpioHolders::linesLabelled(label), ElementsAre(71u));
}

// The kernel gives just an errno for a refusal; the tool has to find the reason in the claims and
// name it.
TEST_F(Tool, ExplainsRefusalsFromTheListing)
{
	const std::string handle = requestAudio();
	// An input makes the write and amp cases below fail for their direction, with a handle that is
	// valid.
	ASSERT_EQ(qkgpio({"set-direction", handle, "in"}).status, 0);
	// Makes the last case fail with no claim on its pin, so that the tool has no holder to name.
	QkDemux::refusePin("GPIO1_B0", -16);

	const std::string refused = ": Operation not permitted (errno 1)\n";
	// Handle 999 is 0x3E7 (3 * 256 + 14 * 16 + 7), which the messages print in hex however it was
	// typed. Those lines carry no errno, since no command was sent.
	const std::pair<std::vector<std::string>, std::string> cases[] = {
		{{"request", "3:13", "radio"},
		 "GPIO3_B5 is held by 'audio' (handle " + handle + ")" + refused},
		{{"set", "GPIO3_B5", "1", "--owner=radio"},
		 "GPIO3_B5 is held by 'audio' (handle " + handle + ")" + refused},
		// A handle that the listing does not show is refused before
		// any command.
		{{"cancel", "0x3E7"}, "no claim has handle 0x3E7\n"},
		{{"write", "999", "1"}, "no claim has handle 0x3E7\n"},
		{{"read", "0x3E7"}, "no claim has handle 0x3E7\n"},
		{{"get-direction", "0x3E7"}, "no claim has handle 0x3E7\n"},
		{{"write", handle, "high"}, "GPIO3_B5 is an input" + refused},
		{{"amp", handle, "3"}, "GPIO3_B5 is an input" + refused},
		{{"read-group", handle},
		 "group reads and writes are refused in gpiolib mode" + refused},
		{{"request", "GPIO1_B0", "radio"},
		 "no claim holds GPIO1_B0: the pin-mux module refused it, or "
		 "its line is held outside QkGpio" + refused},
	};
	for (const auto &[args, message] : cases) {
		const auto run = qkgpio(args);
		EXPECT_EQ(run.status, exitRefused) << shown(args);
		// The whole error text is compared, so a second line or a different errno would fail too.
		EXPECT_EQ(run.err, "qkgpio: " + message) << shown(args);
		EXPECT_EQ(run.out, "") << shown(args);
	}
	// The refused runs neither ended audio's claim nor left one of their own.
	EXPECT_THAT(GpioHolders::linesLabelled(label), ElementsAre(109u));
}

// Scripts can tell the failures apart by status: 1 when the request was well formed but refused, 2
// when the command line was wrong, 3 when the device could not be used.
TEST_F(Tool, ExitStatusTellsRefusalFromUsage)
{
	const std::string handle = requestAudio();

	struct Case {
		std::vector<std::string> args;
		int status;
		std::string message;
	};
	// The owner an-owner-of-16ch has 16 characters, one more than the 15 allowed. The handle cases
	// with a bad device use a claim that exists, because a handle missing from the listing would
	// end the run with 1 before the device matters. /dev/null does open, but refuses the ioctl,
	// which also counts as no device.
	const Case cases[] = {
		{{"request", "3:13", "radio"}, exitRefused,
		 "Operation not permitted"},
		{{"read-group", handle}, exitRefused, "Operation not permitted"},
		{{"read", "0x7FFFFFFF"}, exitRefused, "0x7FFFFFFF"},
		{{"write", "0x7FFFFFFF", "high"}, exitRefused,
		 "no claim has handle 0x7FFFFFFF"},
		{{"request", "5:0", "audio"}, exitUsage, "not a pin"},
		{{"request", "3:13", "an-owner-of-16ch"}, exitUsage,
		 "longer than 15"},
		{{"set", "3:13", "1", "--owner=an-owner-of-16ch"}, exitUsage,
		 "longer than 15"},
		{{"set", "3:13", "1"}, exitUsage, "set needs --owner NAME"},
		{{"write", handle, "maybe"}, exitUsage,
		 "a level is 0, 1, low or high, not 'maybe'"},
		{{"read", "0x0"}, exitUsage, "0, which is never a handle"},
		{{"frobnicate"}, exitUsage, "unknown command 'frobnicate'"},
		{{"list", "--frobnicate"}, exitUsage,
		 "unknown option '--frobnicate'"},
		{{"read", "--keep", handle}, exitUsage,
		 "'read' takes no option '--keep'"},
		{{}, exitUsage, "missing COMMAND"},
		{{"--device", "/dev/no-such-device", "print"}, exitNoDevice,
		 "No such file"},
		{{"read", handle, "--device=/dev/no-such-device"}, exitNoDevice,
		 "No such file"},
		{{"--device=/dev/null", "write", handle, "1"}, exitNoDevice,
		 "write of handle " + handle +
			 " through /dev/null: Inappropriate ioctl for device"},
	};
	for (const Case &c : cases) {
		const auto run = qkgpio(c.args);
		EXPECT_EQ(run.status, c.status) << shown(c.args);
		EXPECT_THAT(run.err, StartsWith("qkgpio: ")) << shown(c.args);
		// Just a part of the message is compared, as the cases are about the status and the kind
		// of failure.
		EXPECT_THAT(run.err, HasSubstr(c.message)) << shown(c.args);
		// A usage error is one line, then the pointer to the help of
		// its command, or to the overview.
		if (c.status == exitUsage) {
			// The command's name is optional in the pattern: a bad option of set can point to
			// 'qkgpio set --help', a missing command to 'qkgpio --help'.
			EXPECT_THAT(run.err,
				    MatchesRegex("qkgpio: [^\n]*\nTry 'qkgpio "
						 "([a-z-]+ )?--help'.\n"))
				<< shown(c.args);
		}
	}
	// None of the failed runs may have changed the claims; clear then ends the one left without
	// being given its handle.
	EXPECT_THAT(GpioHolders::linesLabelled(label), ElementsAre(109u));
	EXPECT_EQ(qkgpio({"clear"}).status, 0);
	EXPECT_THAT(GpioHolders::linesLabelled(label), IsEmpty());
}

// A pin with --owner stands in for the handle. Owners compare without regard to case, and the
// claim has to exist already: these commands do not make one.
TEST_F(Tool, NamesAStandingClaimByPinAndOwner)
{
	const std::string handle = requestAudio();
	// The order counts: the line must be an output before the write, and the read expects the
	// level that the write left.
	const std::pair<std::vector<std::string>, std::string> steps[] = {
		{{"set-direction", "GPIO3_B5", "out", "low", "--owner=audio"}, ""},
		{{"write", "3:13", "high", "--owner", "AUDIO"}, ""},
		{{"read", "GPIO3_13", "--owner=audio"}, "high\n"},
		{{"get-direction", "109", "--owner=audio"}, "output\n"},
	};
	for (const auto &[args, out] : steps) {
		const auto run = qkgpio(args);
		EXPECT_EQ(run.status, 0) << shown(args) << run.err;
		EXPECT_EQ(run.out, out) << shown(args);
	}
	EXPECT_EQ(BoardGpio::line(109).level, 1);

	// The pin is claimed, but by audio: the owner has to match as well, and the message repeats
	// the owner that was asked for.
	const auto unknown = qkgpio({"read", "GPIO3_B5", "--owner=radio"});
	EXPECT_EQ(unknown.status, exitRefused);
	EXPECT_EQ(unknown.err, "qkgpio: no claim of GPIO3_B5 by 'radio' stands\n");
	EXPECT_THAT(qkgpio({"list", "--owner=Audio"}).out, HasSubstr(handle));
	// A pin filters the listing, and several pins add up: GPIO2_A7 alone finds nothing, but
	// together with 3:13 it shows audio's claim.
	EXPECT_EQ(qkgpio({"list", "GPIO2_A7"}).out, "no claims\n");
	EXPECT_THAT(qkgpio({"list", "GPIO2_A7", "3:13"}).out, HasSubstr(handle));

	EXPECT_EQ(qkgpio({"cancel", "GPIO3_B5", "--owner=audio"}).status, 0);
	EXPECT_THAT(GpioHolders::linesLabelled(label), IsEmpty());
}

// get and amp given a pin claim it for the length of the run. They cancel that claim at the end,
// but leave one that they merely joined.
TEST_F(Tool, GetAndAmpByPinEndOnlyTheClaimTheyMade)
{
	if (controllerSleeps())
		GTEST_SKIP() << controllerSleepsReason;
	// get leaves the direction as it was: an input here, which reads
	// what the line is pulled to.
	device_.claim(audioPin, "audio", 0, qkgpio::OnDestruction::cancel)
		.setDirection(qkgpio::Direction::input);
	// The pull makes the input read high, which a get that drove the line low or read it too early
	// would miss.
	BoardGpio::pull(109, 1);
	const auto got = qkgpio({"get", "GPIO3_B5", "--owner=audio"});
	// Put back before the checks, so that the pull does not reach into the rest of the test.
	BoardGpio::pull(109, 0);
	EXPECT_EQ(got.status, 0) << got.err;
	EXPECT_EQ(got.out, "high\n");
	EXPECT_FALSE(BoardGpio::line(109).output);
	const auto pulsed = qkgpio({"amp", "GPIO3_B5", "2", "--owner=audio"});
	EXPECT_EQ(pulsed.status, 0) << pulsed.err;
	EXPECT_EQ(pulsed.out, "");
	// The train ends high, on a line that it made an output.
	EXPECT_EQ(BoardGpio::line(109).level, 1);
	EXPECT_TRUE(BoardGpio::line(109).output);
	EXPECT_THAT(GpioHolders::linesLabelled(label), IsEmpty());

	// A claim that stood before stays, and a refusal names its holder.
	const std::string handle = requestAudio();
	// The note expected from a run that joins a claim; it names the claim's handle, not a new one.
	const std::string joined = "qkgpio: GPIO3_B5 stays claimed: this run "
				   "joined the claim " + handle +
				   " that stood before\n";
	const auto again = qkgpio({"get", "3:13", "--owner=AUDIO"});
	EXPECT_EQ(again.err, joined);
	// The claim stood before, so --keep changes nothing about its life, but the handle is printed
	// as it is for a claim newly made.
	const auto kept = qkgpio({"amp", "3:13", "1", "--owner=audio", "--keep"});
	EXPECT_EQ(kept.out, handle + "\n");
	const auto held = qkgpio({"get", "3:13", "--owner=radio"});
	EXPECT_EQ(held.status, exitRefused);
	EXPECT_EQ(held.err, "qkgpio: GPIO3_B5 is held by 'audio' (handle " +
				    handle +
				    "): Operation not permitted (errno 1)\n");
	// The same handle as at the start: the three runs neither replaced the claim nor added
	// another. stoul in base 16 accepts the 0x prefix.
	EXPECT_EQ(onlyClaim().handle, std::stoul(handle, nullptr, 16));
}

TEST_F(Tool, CancelsEveryClaimOfAnOwnerAndSaysWhich)
{
	// Returns the printed handle without its newline, as requestAudio does, for a pin and an owner
	// of choice.
	const auto request = [&](const char *pin, const char *owner) {
		const auto run = qkgpio({"request", pin, owner});
		EXPECT_EQ(run.status, 0) << run.err;
		return run.out.substr(0, run.out.size() - 1);
	};
	const std::string amp = request("GPIO3_B5", "radio");
	// The owner differs from the first in case alone, so one cancel by owner has to find both
	// claims.
	const std::string led = request("GPIO2_A7", "Radio");
	request("GPIO1_B0", "audio");

	const auto run = qkgpio({"cancel", "--owner=RADIO"});
	EXPECT_EQ(run.status, 0) << run.err;
	// The newest claim comes first, as in the listing, so led precedes amp. Each owner is shown as
	// it was spelled in its request, not as in the cancel.
	EXPECT_EQ(run.out, "cancelled " + led + ": GPIO2_A7 of 'Radio'\n"
			   "cancelled " + amp + ": GPIO3_B5 of 'radio'\n");
	EXPECT_EQ(onlyClaim().owner, "audio");
	// Nothing left to cancel is reported on the output, in the spelling given.
	EXPECT_EQ(qkgpio({"cancel", "--owner=radio"}).out,
		  "no claims of 'radio'\n");
}

TEST_F(Tool, WaitFreeEndsWhenThePinIsFreedOrItsTimeoutPasses)
{
	const std::string handle = requestAudio();
	// A timeout is a failure for wait-free, which did not get what it waited for, but a normal end
	// for monitor below, which just had nothing to show.
	const auto timedOut = qkgpio({"wait-free", "GPIO3_B5", "--timeout=0.2"});
	EXPECT_EQ(timedOut.status, exitRefused);
	EXPECT_EQ(timedOut.err, "qkgpio: GPIO3_B5 is still held\n");
	const auto quiet = qkgpio({"monitor", "--timeout", "0.2"});
	EXPECT_EQ(quiet.status, 0);
	EXPECT_EQ(quiet.out, "");

	// The cancel may come before the tool has begun to wait. That does no harm: on a pin already
	// free it ends at once, as the last line shows with a timeout of 0.
	RunningProgram waiting({tool, "wait-free", "GPIO3_B5"});
	EXPECT_EQ(qkgpio({"cancel", handle}).status, 0);
	const auto freed = waiting.finish(std::chrono::seconds(30));
	EXPECT_EQ(freed.status, 0) << freed.err;
	EXPECT_EQ(qkgpio({"wait-free", "GPIO3_B5", "--timeout=0"}).status, 0);
}

TEST_F(Tool, TellsItsVersionAndHelpWithoutTheDevice)
{
	const auto version = qkgpio({"--version"});
	EXPECT_EQ(version.status, 0);
	EXPECT_EQ(version.out, "qkgpio " + std::string(qkgpio::version()) + "\n");

	// The device path does not exist, so success shows that help is answered before a device is
	// opened.
	const auto help = qkgpio({"--help", "--device=/dev/none"});
	EXPECT_EQ(help.status, 0);
	EXPECT_THAT(help.out, StartsWith("usage: qkgpio [--device=PATH]"));
	EXPECT_THAT(help.out, HasSubstr("1 to 4 send that many\n"
					"pulses, and any larger COUNT sends 4"));
	// Each of these commands has a usage text of its own, which has to start with its name.
	for (const char *command : {"list", "info", "set", "amp", "cancel"}) {
		const auto run = qkgpio({command, "--help", "-d", "/dev/none"});
		EXPECT_EQ(run.status, 0) << command;
		EXPECT_THAT(run.out, StartsWith(std::string("usage: qkgpio ") +
						command + " "));
	}
}

// Runs the tool as the user nobody (uid and gid 65534, no other group),
// who may not open the device (mode 0600, root's): its output, and the
// exit status. With waitFor, once the tool holds a file open whose path
// ends so, meanwhile() runs (as root) before its output is collected.
ProgramRun runAsNobody(const std::vector<std::string> &args,
		       const std::string &waitFor = "",
		       const std::function<void()> &meanwhile = {})
{
	// ready carries one byte, the sign that meanwhile() may run; result carries the program's
	// status and output back to the parent.
	Pipe ready = makePipe();
	Pipe result = makePipe();
	const pid_t child = ::fork();
	// The rights are dropped in a child because the test process must stay root. The child leaves
	// through _exit, so that exit handlers and stdio buffers copied from the parent do not run
	// twice.
	if (child == 0) {
		std::string text = "unprivileged: ";
		// The order matters: once setuid has given up root, the process may no longer change its
		// groups.
		if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 ||
		    ::setuid(65534) != 0) {
			text += std::strerror(errno);
		} else if (::open("/dev/qk_gpio", O_RDWR) >= 0 || errno != EACCES) {
			// Without this check a device open to nobody would let the tests pass without proving
			// anything.
			text += "the device opens, or fails otherwise";
		} else {
			text.clear();
			// Started after the change of user, so the program inherits the dropped rights.
			RunningProgram program(args);
			// Waits at most 500 * 10 ms = 5 s, and not at all when waitFor is empty. The byte is
			// sent in either case, so the parent is not left waiting.
			for (int i = 0; !waitFor.empty() && i < 500 &&
					!program.holdsOpen(waitFor);
			     ++i)
				std::this_thread::sleep_for(
					std::chrono::milliseconds(10));
			(void)!::write(ready.write.get(), "r", 1);
			const ProgramRun run =
				program.finish(std::chrono::seconds(10));
			// The status ends at the first newline and the output at the 0x1f byte: a status of 0
			// and the output ok give 0, newline, ok, newline, 0x1f, then the errors.
			text = std::to_string(run.status) + "\n" + run.out +
			       "\x1f" + run.err;
		}
		(void)!::write(result.write.get(), text.data(), text.size());
		::_exit(0);
	}
	// The parent has to close its copies of the write ends: read reports the end of a pipe only
	// when no writer is left.
	ready.write.reset();
	result.write.reset();
	char byte;
	// When the child fails before it starts the program, it closes the pipe without a byte, read
	// returns 0 and meanwhile() is skipped.
	if (::read(ready.read.get(), &byte, 1) == 1 && meanwhile)
		meanwhile();
	std::string text;
	char buffer[4096];
	ssize_t size;
	// Reads to the end before waitpid: a child blocked on a full pipe would never exit.
	while ((size = ::read(result.read.get(), buffer, sizeof(buffer))) > 0)
		text.append(buffer, static_cast<std::size_t>(size));
	::waitpid(child, nullptr, 0);
	ProgramRun run;
	const auto status = text.find('\n');
	const auto err = text.find('\x1f');
	// Without both separators the text is the child's own complaint. It goes into err, and the
	// status keeps its default of -1, which no test expects.
	if (status == std::string::npos || err == std::string::npos) {
		run.err = text;
		return run;
	}
	run.status = std::stoi(text.substr(0, status));
	// For 0, newline, ok, newline, 0x1f the separators are at 1 and 5, so the output is the 5 - 1
	// - 1 = 3 characters from index 2.
	run.out = text.substr(status + 1, err - status - 1);
	run.err = text.substr(err + 1);
	return run;
}

// The claims can be read without the device, so list, info and monitor work for a user who may not
// open it, while reading a line does not.
TEST_F(Tool, AUserWhoMayNotOpenTheDeviceListsAndWatches)
{
	const std::string handle = requestAudio();
	ASSERT_EQ(qkgpio({"set-direction", handle, "out", "high"}).status, 0);
	const auto audio = onlyClaim();

	const auto list = runAsNobody({tool, "list"});
	EXPECT_EQ(list.status, 0) << list.err;
	EXPECT_EQ(list.err, "");
	EXPECT_THAT(split(list.out),
		    ElementsAre(StartsWith("HANDLE  PIN"),
				MatchesRegex(handle + " +GPIO3_13 +GPIO3_B5 +audio "
						      "+0 +qkgpio .* active")));
	// Without the device, info shows the holder but not the line.
	const auto info = runAsNobody({tool, "info", "GPIO3_B5"});
	EXPECT_EQ(info.status, 0) << info.err;
	EXPECT_EQ(info.out,
		  format("GPIO3_B5 (GPIO3_13, global line 109): held by 'audio' "
			 "(handle %s)\n"
			 "  made by:   qkgpio (tgid %d, pid %d), kind 0, mask "
			 "0x1\n",
			 handle.c_str(), audio.tgid, audio.pid));
	// A device that is not there is not needed either.
	const auto elsewhere =
		runAsNobody({tool, "list", "--json", "--device=/dev/none"});
	EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
	EXPECT_THAT(elsewhere.out, HasSubstr("\"owner\": \"audio\""));

	// The two changes are made once the tool has the events file open, so that it sees both, and
	// --count 2 ends it after them.
	const auto monitor = runAsNobody(
		{tool, "monitor", "--count", "2"}, "/qk_gpio/events", [&] {
			// Runs in the parent, still as root, so these two commands may open the device.
			EXPECT_EQ(qkgpio({"cancel", handle}).status, 0);
			EXPECT_EQ(qkgpio({"request", "GPIO2_A7", "led"}).status,
				  0);
		});
	EXPECT_EQ(monitor.status, 0) << monitor.err;
	EXPECT_EQ(monitor.err, "");
	const auto lines = split(monitor.out);
	// ASSERT, because the lines are indexed below; they come in the order in which the changes
	// were made.
	ASSERT_EQ(lines.size(), 2u) << monitor.out;
	EXPECT_THAT(lines[0], HasSubstr(" cancelled seq="));
	EXPECT_THAT(lines[0], HasSubstr(" handle=" + handle +
					" pin=GPIO3_13 owner=audio "));
	EXPECT_THAT(lines[1], HasSubstr(" claimed   seq="));
	EXPECT_THAT(lines[1], HasSubstr(" pin=GPIO2_7 owner=led "));

	// The commands that drive a line need the device, and say so, once
	// the listing showed their claim (led's: audio's was cancelled).
	const auto gone = runAsNobody({tool, "read", handle});
	// The claim is looked up before the device is opened, so a cancelled handle gives status 1 and
	// not 3.
	EXPECT_EQ(gone.status, exitRefused);
	EXPECT_EQ(gone.err, "qkgpio: no claim has handle " + handle + "\n");
	const auto read = runAsNobody({tool, "read", "GPIO2_A7", "--owner=led"});
	EXPECT_EQ(read.status, exitNoDevice);
	EXPECT_THAT(read.err, HasSubstr("cannot open /dev/qk_gpio: "
					"Permission denied"));
}

TEST_F(Tool, EdgesPrintsEachEdgeAsItComesThenCancelsItsClaim)
{
	// GPIO4_B0, global line 136: an interrupt and bias.
	BoardGpio::pull(136, 0);
	struct Case {
		std::vector<std::string> options;
		std::vector<std::string> lines;
		// Whether the rising edge prints: then the falling one is made
		// once it has (the kind is the level read after the edge). A
		// falling-only watch prints one falling line either way.
		bool risingShows = true;
	};
	// seqno counts the edges that the watch reports: the falling edge is 2 when both are watched,
	// but 1 in the falling-only watch. The last case names the same pin twice, since B0 is number
	// 8 of its group.
	const Case cases[] = {
		{{"-n", "2"},
		 {" rising  GPIO4_B0 seqno=1 line_seqno=", " falling GPIO4_B0 "
							 "seqno=2 line_seqno="}},
		{{"--falling", "--count=1", "--bias=pull-down"},
		 {" falling GPIO4_B0 seqno=1 line_seqno="},
		 false},
		{{"--json", "--num-events", "1", "--rising"},
		 {"\"event\": \"rising\", \"pin\": \"GPIO4_8\", \"bank_pin\": "
		  "\"GPIO4_B0\""}},
	};
	for (const auto &c : cases) {
		std::vector<std::string> args = {tool, "edges", "GPIO4_B0",
						 "--owner", "button"};
		args.insert(args.end(), c.options.begin(), c.options.end());
		RunningProgram edges(args);
		// An edge made before the watch stands would be lost, so the test waits, at most 5 s,
		// until the tool holds the watch open.
		for (int i = 0; i < 500 && !edges.holdsOpen("qk_gpio-watch"); ++i)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		ASSERT_TRUE(edges.holdsOpen("qk_gpio-watch")) << shown(args);
		BoardGpio::pull(136, 1);
		// Lowering the line too soon would make the tool read low for the rising edge and print
		// the wrong kind.
		if (c.risingShows) {
			EXPECT_TRUE(edges.waitForLines(1, std::chrono::seconds(5)));
		}
		// Makes the falling edge and also returns the line to low, from which the next case has to
		// start.
		BoardGpio::pull(136, 0);
		const auto run = edges.finish(std::chrono::seconds(10));
		EXPECT_EQ(run.status, 0) << shown(args) << "\n" << run.err;
		EXPECT_EQ(run.err, "") << shown(args);
		const auto lines = split(run.out);
		// Compared before the lines are indexed; an extra line fails as well as a missing one.
		ASSERT_EQ(lines.size(), c.lines.size()) << run.out;
		for (std::size_t i = 0; i < lines.size(); ++i)
			EXPECT_THAT(lines[i], HasSubstr(c.lines[i])) << run.out;
		// edges made the claim itself, so it must be gone once the count is reached.
		EXPECT_THAT(device_.claims(), IsEmpty()) << shown(args);
	}
}

TEST_F(Tool, EdgesAndBiasSayWhatTheModuleRefusedAndLeaveNoClaim)
{
	// The claim for the edges case on GPIO3_B5: that run joins it, is refused because the line is
	// an output, and has to leave it standing.
	const std::string handle = requestAudio();
	ASSERT_EQ(qkgpio({"set-direction", handle, "out", "low"}).status, 0);
	// GPIO4_C0 has no interrupt, GPIO4_D0 no bias.
	const std::pair<std::vector<std::string>, std::string> cases[] = {
		{{"edges", "GPIO4_C0", "--owner", "button", "-n", "1"},
		 "has no interrupt: its controller gives no edge events"},
		{{"edges", "GPIO3_B5", "--owner", "audio", "--rising"},
		 "is an output: edges are watched on an input only"},
		{{"request", "GPIO4_D0", "button", "--bias", "pull-up"},
		 "cannot set that bias"},
		{{"set", "GPIO4_D0", "1", "--owner", "button", "--bias",
		  "pull-down"},
		 "cannot set that bias"},
	};
	for (const auto &[args, message] : cases) {
		const auto run = qkgpio(args);
		EXPECT_EQ(run.status, exitRefused) << shown(args);
		EXPECT_THAT(run.err, HasSubstr(message)) << shown(args);
		// request prints a handle when it succeeds, so empty output shows that no handle was given
		// out for a claim that did not last.
		EXPECT_EQ(run.out, "") << shown(args);
		// The claim that the run made went with it; audio's stands.
		EXPECT_EQ(onlyClaim().owner, "audio") << shown(args);
	}
}

} // namespace
} // namespace board
