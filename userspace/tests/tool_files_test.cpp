// SPDX-License-Identifier: MIT
// The tool's list, info and monitor on files that stand in for the module's
// claims listing and events file, with a control device that is not there:
// they read those files, which anyone may read, and need no device. Lines
// that do not parse are skipped with a note; fields added at a line's end
// are taken.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command_line.hpp"
#include "commands.hpp"
#include "session.hpp"

namespace {

using namespace qkgpio::tool;

// Runs the tool's commands inside the test process on files written for each test, and compares
// what they print or throw. write() puts a claims or events file into a temporary directory; run()
// then parses the words as a command line, opens a Session on those files and returns the captured
// output. The path of the control device does not exist, so a command that needs it shows that in
// its error. The sample lines end before ended=, so that each test can add the fields it wants.
const std::string audio = "handle=0x1 pin=GPIO3_13 bank_pin=GPIO3_B5 "
			  "owner=audio kind=0 process=qkgpio tgid=71 pid=72 "
			  "mask=0x1";
const std::string led = "handle=0x2 pin=GPIO2_7 bank_pin=GPIO2_A7 "
			"owner=my\\x20led kind=0 process=qkgpio tgid=80 pid=80 "
			"mask=0x0";
// A line of neither file: its owner's escape is cut short, and it holds a
// control byte.
const std::string bad = "handle=0x3 pin=GPIO1_0 owner=x\\x2\x1b[2J";

// Gives each test a directory of its own, so that no test sees the files of another.
class ToolFiles : public ::testing::Test {
protected:
	struct Output {
		std::string out;
		// Starts with "threw: " and the message if the command threw; what it wrote to stderr
		// follows.
		std::string err;
	};

	void SetUp() override
	{
		std::string name = (std::filesystem::temp_directory_path() /
				    "qkgpio-tool.XXXXXX")
					   .string();
		// mkdtemp() writes the chosen name over the X's in place, so dir_ can be set only after
		// it.
		ASSERT_NE(::mkdtemp(name.data()), nullptr);
		dir_ = name;
	}
	void TearDown() override { std::filesystem::remove_all(dir_); }

	void write(const std::string &name, const std::string &text) const
	{
		// Replaces what the file held. The temporary stream is closed at the end of the statement,
		// so the text is in the file before a command reads it.
		std::ofstream(dir_ / name) << text;
	}

	// qkgpio WORDS with the files of this test and no device; what it
	// printed.
	Output run(const std::vector<std::string> &words) const
	{
		std::vector<const char *> argv{"qkgpio"};
		for (const auto &word : words)
			argv.push_back(word.c_str());
		const CommandLine line = parseCommandLine(
			static_cast<int>(argv.size()), argv.data());
		Session session(ModuleFiles{"/nonexistent/qk_gpio",
					    (dir_ / "claims").string(),
					    (dir_ / "events").string()});
		Operands operands(line.operands);
		::testing::internal::CaptureStdout();
		::testing::internal::CaptureStderr();
		Output output;
		// The exception is caught here so that both captures are still ended below; otherwise
		// stdout and stderr would stay redirected for the tests that follow.
		try {
			findCommand(line.command)->run(session, line, operands);
		} catch (const std::exception &error) {
			output.err = "threw: " + std::string(error.what());
		}
		output.out = ::testing::internal::GetCapturedStdout();
		output.err += ::testing::internal::GetCapturedStderr();
		return output;
	}

	std::filesystem::path dir_;
};

TEST_F(ToolFiles, ListTakesAddedFieldsAndSkipsWhatDoesNotParse)
{
	// The first line has an extra field, the second does not parse and the last lacks its newline.
	// The first and last must still be listed, in the order of the file.
	write("claims", led + " ended=0 added=1\n" + bad + "\n" + audio +
				" ended=1");
	const std::string skipped =
		"qkgpio: skipped: line 2 of the claims listing does not parse: "
		"handle=0x3 pin=GPIO1_0 owner=x\\x2\\x1b[2J\n";

	const auto table = run({"list"});
	EXPECT_EQ(table.out,
		  "HANDLE  PIN       BANK_PIN  OWNER      KIND  PROCESS  TGID  "
		  "PID  MASK  STATE\n"
		  "0x2     GPIO2_7   GPIO2_A7  my\\x20led  0     qkgpio   80    "
		  "80   0x0   active\n"
		  "0x1     GPIO3_13  GPIO3_B5  audio      0     qkgpio   71    "
		  "72   0x1   ended\n");
	EXPECT_EQ(table.err, skipped);

	const auto json = run({"list", "--json"});
	EXPECT_EQ(json.out.rfind("[\n  {\"handle\": 2, \"pin\": \"GPIO2_7\", ", 0),
		  0u)
		<< json.out;
	EXPECT_NE(json.out.find("\"owner\": \"audio\""), std::string::npos);
	EXPECT_EQ(json.err, skipped);
}

TEST_F(ToolFiles, InfoWithoutTheDeviceShowsTheHolderButNotTheLine)
{
	write("claims", audio + " ended=0\n");
	EXPECT_EQ(run({"info", "GPIO3_B5"}).out,
		  "GPIO3_B5 (GPIO3_13, global line 109): held by 'audio' "
		  "(handle 0x1)\n"
		  "  made by:   qkgpio (tgid 71, pid 72), kind 0, mask 0x1\n");
	const auto json = run({"info", "109", "--json"});
	// With no device to ask, direction and level are null, and this is not reported on stderr.
	EXPECT_NE(json.out.find("\"ended\": false, \"direction\": null, "
				"\"level\": null}]}\n"),
		  std::string::npos)
		<< json.out;
	EXPECT_EQ(json.err, "");
}

TEST_F(ToolFiles, MonitorPrintsPinsAsTheListingDoesAndEndsWithItsInput)
{
	const std::string time = " time=1700000000.123456789";
	// The present and synced records are not printed, so the output starts at seq 4. The last
	// record has an extra field and no newline, and still counts.
	write("events", "seq=3 event=present " + led + " held=0" + time +
				"\nseq=3 event=synced\n"
				"seq=4 event=claimed " + audio + " held=0" + time +
				"\n" + bad + "\n"
				"seq=5 event=cancelled " + audio + " held=1" + time +
				" added=x");
	const std::string claimed =
		"2023-11-14T22:13:20.123456Z claimed   seq=4 handle=0x1 "
		"pin=GPIO3_13 owner=audio kind=0 process=qkgpio tgid=71 pid=72\n";
	const std::string cancelled =
		"2023-11-14T22:13:20.123456Z cancelled seq=5 handle=0x1 "
		"pin=GPIO3_13 owner=audio kind=0 process=qkgpio tgid=71 pid=72 "
		"held=1\n";
	// The last four bytes of bad are the escape byte and "[2J"; they are cut off here and put back
	// with the byte written as \x1b.
	const std::string skipped =
		"qkgpio: skipped: the events record does not parse (not seq=N "
		"event=NAME ...): " + bad.substr(0, bad.size() - 4) +
		"\\x1b[2J\n";

	// Without --count: it ends where the file does.
	const auto all = run({"monitor"});
	EXPECT_EQ(all.out, claimed + cancelled);
	EXPECT_EQ(all.err, skipped);
	EXPECT_EQ(run({"monitor", "GPIO3_B5", "-n", "1"}).out, claimed);
	// The led claim is named only in the present record, so nothing is printed for its pin.
	EXPECT_EQ(run({"monitor", "GPIO2_7"}).out, "");
	const auto json = run({"monitor", "--json", "3:13"});
	EXPECT_NE(json.out.find("\"seq\": 5, \"event\": \"cancelled\", "
				"\"handle\": 1, \"pin\": \"GPIO3_13\""),
		  std::string::npos)
		<< json.out;
}

} // namespace

namespace {

TEST_F(ToolFiles, ListTakesPinsAndAnOwner)
{
	write("claims", led + " ended=0\n" + audio + " ended=0\n");
	const std::string ledRow = "0x2     GPIO2_7   GPIO2_A7  my\\x20led";
	const std::string audioRow = "0x1     GPIO3_13  GPIO3_B5  audio";
	struct Case {
		std::vector<std::string> words;
		std::vector<std::string> rows;
	};
	// Several pins widen the choice, while a pin and an owner must both match. The owner is
	// compared without regard to case, and empty rows mean that "no claims" is printed.
	const Case cases[] = {
		{{"list", "GPIO3_B5"}, {audioRow}},
		{{"list", "2:7", "109"}, {ledRow, audioRow}},
		{{"list", "--owner", "AUDIO"}, {audioRow}},
		{{"list", "GPIO2_7", "--owner=audio"}, {}},
		{{"list", "--owner=radio"}, {}},
	};
	for (const auto &c : cases) {
		const auto output = run(c.words);
		std::string rows;
		// Collects a + for an expected row that is found and a - for one that is missing, so a
		// failure shows which row is absent.
		for (const auto &row : c.rows)
			rows += output.out.find(row) != std::string::npos ? "+" : "-";
		EXPECT_EQ(rows, std::string(c.rows.size(), '+')) << output.out;
		if (c.rows.empty())
			EXPECT_EQ(output.out, "no claims\n") << c.words[1];
		else
			EXPECT_EQ(std::count(output.out.begin(), output.out.end(),
					     '\n'),
				  static_cast<long>(c.rows.size() + 1))
				<< output.out;
	}
}

TEST_F(ToolFiles, AClaimIsLookedUpInTheListingBeforeTheDeviceIsOpened)
{
	write("claims", audio + " ended=0\n");
	const std::string noDevice =
		"threw: cannot open /nonexistent/qk_gpio: No such file or "
		"directory (is the QkGpio module loaded?)";
	// The error tells how far a command got: a message about the claim means the listing had no
	// match, while noDevice means the claim was found and the device was tried next. A cancel by
	// an owner without claims is no error; its note goes to stdout.
	const std::pair<std::vector<std::string>, std::string> cases[] = {
		{{"read", "0x7"}, "threw: no claim has handle 0x7"},
		{{"read", "GPIO3_B5", "--owner=radio"},
		 "threw: no claim of GPIO3_B5 by 'radio' stands"},
		{{"write", "2:7", "1", "--owner=audio"},
		 "threw: no claim of GPIO2_A7 by 'audio' stands"},
		{{"cancel", "--owner=radio"}, ""},
		{{"read", "0x1"}, noDevice},
		{{"get-direction", "GPIO3_13", "--owner=Audio"}, noDevice},
		{{"cancel", "--owner=audio"}, noDevice},
	};
	for (const auto &[words, err] : cases)
		EXPECT_EQ(run(words).err, err) << words[0] << " " << words[1];
	EXPECT_EQ(run({"cancel", "--owner=radio"}).out, "no claims of 'radio'\n");
}

TEST_F(ToolFiles, MonitorEndsAtItsTimeoutOnAFileThatDoesNotEnd)
{
	// A FIFO with a writer that stays: the events file, as the module's,
	// never ends, and nothing comes.
	const std::string events = (dir_ / "events").string();
	ASSERT_EQ(::mkfifo(events.c_str(), 0600), 0);
	// On Linux, opening a FIFO for reading and writing does not block, and while this descriptor
	// is open a reader meets no end of file.
	const int writer = ::open(events.c_str(), O_RDWR);
	ASSERT_GE(writer, 0);
	const auto output = run({"monitor", "--timeout", "0.2"});
	const auto waited = run({"wait-free", "3:13", "--timeout=0.2"});
	::close(writer);
	// Running out of time is a normal end for monitor, but wait-free throws.
	EXPECT_EQ(output.out, "");
	EXPECT_EQ(output.err, "");
	// No synced record came: the pin is not known to be free.
	EXPECT_EQ(waited.err, "threw: GPIO3_B5 is still held");
}

TEST_F(ToolFiles, WaitFreeEndsWhenThePinIsFreeOrRefusesWhenItIsNot)
{
	const std::string time = " time=1700000000.123456789";
	write("events", "seq=1 event=present " + audio + " ended=0 held=0" +
				time + "\nseq=1 event=synced\n");
	// No present record before synced names this pin, so it counts as free at once.
	EXPECT_EQ(run({"wait-free", "GPIO2_A7"}).err, "");
	EXPECT_EQ(run({"wait-free", "GPIO3_B5", "--timeout", "0.5"}).err,
		  "threw: GPIO3_B5 is still held");
	// The claim is present at first, then cancelled with held=0, which means that the pin is given
	// back at once, so the wait succeeds.
	write("events", "seq=1 event=present " + audio + " ended=0 held=0" +
				time + "\nseq=1 event=synced\nseq=2 event=cancelled " +
				audio + " ended=0 held=0" + time + "\n");
	EXPECT_EQ(run({"wait-free", "3:13"}).err, "");
}

} // namespace
