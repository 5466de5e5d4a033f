// SPDX-License-Identifier: MIT
// The qkgpio program of this build, run without the module: what it
// refuses as usage before it opens the device, and what it does not; and
// a file that is not the device (/dev/null answers every command with
// ENOTTY), which is no refusal.
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts the built tool as a child process and checks what it exits with and prints. qkgpio()
// forks, execs the tool with its output on two pipes and returns a Run; the tests compare that
// with expected messages, one by one or as tables through expectRuns(). The device path does the
// sorting: on the default path status 3 shows that the command line was accepted and only the open
// failed, and status 2 that it was refused. With /dev/null the open works and the command sent to
// it fails.
struct Run {
	// Stays -1 when a pipe or the fork failed or a signal ended the tool. WEXITSTATUS gives 0 to
	// 255, so such a run matches no expected status.
	int status = -1;
	std::string err;
	std::string out;
};

// Reads fd to its end, and closes it.
std::string readAll(int fd)
{
	std::string text;
	char buffer[512];
	ssize_t size;
	// The end comes only when every write end is closed, so the parent must close its own copies
	// before it calls this. An error ends the loop too.
	while ((size = ::read(fd, buffer, sizeof(buffer))) > 0)
		text.append(buffer, static_cast<std::size_t>(size));
	::close(fd);
	return text;
}

// Runs the tool with args and, after them, --device=DEVICE unless device is
// empty (by default a device that is not there); what it printed.
Run qkgpio(std::vector<std::string> args,
	   const std::string &device = "/nonexistent/qk_gpio")
{
	args.insert(args.begin(), QKGPIO_TOOL);
	// With an empty device the caller's words stand alone, which the tests of --device itself
	// need.
	if (!device.empty())
		args.push_back("--device=" + device);
	int err[2];
	int out[2];
	if (::pipe(err) != 0 || ::pipe(out) != 0)
		return {};
	const pid_t child = ::fork();
	if (child == 0) {
		// The pointers lead into the strings of args, which the child has its own copy of after
		// the fork; args must not change from here to execv.
		std::vector<char *> argv;
		for (auto &arg : args)
			argv.push_back(arg.data());
		argv.push_back(nullptr);
		::dup2(err[1], STDERR_FILENO);
		::dup2(out[1], STDOUT_FILENO);
		for (const int fd : {err[0], err[1], out[0], out[1]})
			::close(fd);
		::execv(argv[0], argv.data());
		::_exit(127);
	}
	::close(err[1]);
	::close(out[1]);
	Run run;
	// The tool prints little: stdout fits in the pipe while stderr is read.
	run.err = readAll(err[0]);
	run.out = readAll(out[0]);
	// Waited for only after both streams are read to their end: a tool blocked on a full pipe
	// would never exit. An execv that failed shows as 127.
	int status = 0;
	if (child > 0 && ::waitpid(child, &status, 0) == child &&
	    WIFEXITED(status))
		run.status = WEXITSTATUS(status);
	return run;
}

constexpr int exitOk = 0;
constexpr int exitUsage = 2;
constexpr int exitNoDevice = 3;
// Begins with a newline because it follows the message, which is compared without one.
const std::string tryHelp = "\nTry 'qkgpio --help'.\n";
// A usage error of a command points to that command's help.
std::string tryHelpOf(const std::string &command)
{
	return "\nTry 'qkgpio " + command + " --help'.\n";
}

// A run of the tool and what it ends with: its status, and its stderr
// when err is not empty.
struct ExpectedRun {
	std::vector<std::string> args;
	int status;
	std::string err;
};

// A failed EXPECT, unlike an ASSERT, lets the cases after it still run.
void expectRuns(std::span<const ExpectedRun> cases)
{
	for (const auto &c : cases) {
		const auto run = qkgpio(c.args);
		std::string shown;
		for (const auto &arg : c.args)
			shown += " " + arg;
		EXPECT_EQ(run.status, c.status) << shown << "\n" << run.err;
		if (!c.err.empty()) {
			EXPECT_EQ(run.err, c.err) << shown;
		}
	}
}

TEST(ToolRun, AnOwnerOfMoreThan15BytesIsUsageBeforeTheDevice)
{
	const std::string refused =
		"qkgpio: owner name longer than 15 bytes: 'sixteen-letters!'";
	// The first element names its type because the bare brace lists after it give the loop nothing
	// to deduce one from.
	for (const std::vector<std::string> &args :
	     {std::vector<std::string>{"request", "3:13", "sixteen-letters!"},
	      {"request", "3:13", "--owner=sixteen-letters!"},
	      {"set", "3:13", "1", "--owner", "sixteen-letters!"},
	      {"get", "3:13", "--owner", "sixteen-letters!"},
	      {"amp", "3:13", "2", "--owner", "sixteen-letters!"},
	      {"read", "3:13", "--owner", "sixteen-letters!"},
	      {"cancel", "--owner", "sixteen-letters!"}}) {
		const auto run = qkgpio(args);
		EXPECT_EQ(run.status, exitUsage) << args[0];
		// The hint names the command, so args[0] must be the command in each case.
		EXPECT_EQ(run.err, refused + tryHelpOf(args[0])) << args[0];
	}
	// Bytes, not characters: "é" is two.
	const auto accented = qkgpio({"request", "3:13", "\xC3\xA9t\xC3\xA9-1234567890"});
	// 2 + 1 + 2 + 1 + 10 = 16 bytes, one too many, though only 14 characters.
	EXPECT_EQ(accented.status, exitUsage);
	// Fifteen bytes pass, and only the device is missing.
	const auto fifteen = qkgpio({"request", "3:13", "fifteen-letters"});
	EXPECT_EQ(fifteen.status, exitNoDevice);
	EXPECT_NE(fifteen.err.find("cannot open /nonexistent/qk_gpio"),
		  std::string::npos)
		<< fifteen.err;
}

TEST(ToolRun, RequestTakesTheOwnerAndTheMaskAsOptionsToo)
{
	// Status 3 marks the forms that are accepted. Once --mask is given, a mask operand is one word
	// too many, so '0x1' is refused and not overruled.
	const ExpectedRun cases[] = {
		{{"request", "3:13", "--owner=audio"}, exitNoDevice, ""},
		{{"request", "3:13", "--owner", "audio", "--mask", "0x1"},
		 exitNoDevice, ""},
		{{"request", "--mask=1", "3:13", "audio"}, exitNoDevice, ""},
		{{"request", "3:13", "audio", "0x1"}, exitNoDevice, ""},
		{{"request", "3:13", "--mask=1"}, exitUsage,
		 "qkgpio: missing OWNER" + tryHelpOf("request")},
		{{"request", "3:13", "--owner=audio", "radio"}, exitUsage,
		 "qkgpio: the owner is given twice, as 'radio' and as --owner "
		 "'audio': give one" + tryHelpOf("request")},
		{{"request", "3:13", "audio", "--owner=radio"}, exitUsage,
		 "qkgpio: the owner is given twice, as 'audio' and as --owner "
		 "'radio': give one" + tryHelpOf("request")},
		{{"request", "3:13", "audio", "0x1", "--mask=0x2"}, exitUsage,
		 "qkgpio: unexpected argument '0x1'" + tryHelpOf("request")},
		{{"request", "3:13", "audio", "--keep"}, exitUsage,
		 "qkgpio: 'request' takes no option '--keep'" +
			 tryHelpOf("request")},
	};
	expectRuns(cases);
}

TEST(ToolRun, BadInputIsQuotedUsageBeforeAnythingIsRead)
{
	struct Case {
		std::vector<std::string> args;
		std::string message;
	};
	// Without --owner the first operand of read is a HANDLE, with it a PIN, so 'read 0' and 'read
	// x --owner=audio' fail with different messages. '1.5m' fails because m is no unit, while
	// '--timeout=1' is a good period that the command refuses to take.
	const Case cases[] = {
		{{"read", "0"}, "HANDLE '0' is 0, which is never a handle: "
				"handles count from 0x1"},
		{{"cancel", "0x0"}, "HANDLE '0x0' is 0, which is never a handle: "
				    "handles count from 0x1"},
		{{"amp", "0", "2"}, "HANDLE '0' is 0, which is never a handle: "
				    "handles count from 0x1"},
		{{"write", "0x1", "maybe"},
		 "a level is 0, 1, low or high, not 'maybe'"},
		{{"set", "3:13", "", "--owner=audio"},
		 "a level is 0, 1, low or high, not ''"},
		{{"info", ""},
		 "not a pin (GROUP:NUM, GPIOg_n, GPIOg_Bn or 0-159): ''"},
		{{"read", "x", "--owner=audio"},
		 "not a pin (GROUP:NUM, GPIOg_n, GPIOg_Bn or 0-159): 'x'"},
		{{"get", "3:13"}, "get needs --owner NAME"},
		{{"amp", "0x1", "2", "--keep"}, "--keep goes with PIN --owner NAME"},
		{{"amp", "0x1", "2", "--mask=1"},
		 "--mask goes with PIN --owner NAME"},
		{{"monitor", "--timeout", "soon"},
		 "--timeout is a period such as 10ms, 500us or 1.5s (without a "
		 "unit: s), not 'soon'"},
		{{"wait-free", "3:13", "--timeout=1.5m"},
		 "--timeout is a period such as 10ms, 500us or 1.5s (without a "
		 "unit: s), not '1.5m'"},
		{{"list", "--keep"}, "'list' takes no option '--keep'"},
		{{"read", "--timeout=1", "0x1"},
		 "'read' takes no option '--timeout'"},
	};
	for (const auto &c : cases) {
		const auto run = qkgpio(c.args);
		EXPECT_EQ(run.status, exitUsage) << c.message;
		EXPECT_EQ(run.err, "qkgpio: " + c.message + tryHelpOf(c.args[0]));
	}
	const auto unknown = qkgpio({"frob", "3:13"});
	EXPECT_EQ(unknown.err, "qkgpio: unknown command 'frob'" + tryHelp);
}

TEST(ToolRun, HelpOffersDeviceOnlyToCommandsThatOpenIt)
{
	const std::pair<const char *, bool> cases[] = {
		{"list", false}, {"monitor", false}, {"wait-free", false},
		{"info", true},	 {"read", true},     {"set", true},
	};
	for (const auto &[command, device] : cases) {
		const auto run = qkgpio({command, "--help"}, "");
		EXPECT_EQ(run.out.find("--device") != std::string::npos, device)
			<< command;
	}
}

TEST(ToolRun, AFileThatIsNotTheDeviceIsNotAvailableNotARefusal)
{
	// The C library's text for ENOTTY.
	const std::string notTty = ": Inappropriate ioctl for device\n";
	// The messages name pins by bank, eight to a letter: 3:13 is 13 = 8 + 5, thus GPIO3_B5, and
	// GPIO2_7 is below 8, thus GPIO2_A7.
	const std::pair<std::vector<std::string>, std::string> cases[] = {
		{{"request", "3:13", "audio"},
		 "request of GPIO3_B5 through /dev/null" + notTty},
		{{"set", "GPIO2_7", "1", "--owner=led"},
		 "request of GPIO2_A7 through /dev/null" + notTty},
		{{"edges", "4:0", "--owner=button"},
		 "request of GPIO4_A0 through /dev/null" + notTty},
		{{"print"}, "print through /dev/null" + notTty},
		{{"clear"}, "clear through /dev/null" + notTty},
	};
	for (const auto &[args, message] : cases) {
		const auto run = qkgpio(args, "/dev/null");
		// The same status as for a missing device, since nothing has refused the request itself.
		EXPECT_EQ(run.status, exitNoDevice) << args[0];
		EXPECT_EQ(run.err, "qkgpio: " + message) << args[0];
	}
}

TEST(ToolRun, EdgesChecksItsOptionsBeforeTheDevice)
{
	// The last three cases are accepted and stop only at the missing device: edges with a full set
	// of options, then --bias on request and on set.
	const ExpectedRun cases[] = {
		{{"edges", "4:0"}, exitUsage,
		 "qkgpio: edges needs --owner NAME" + tryHelpOf("edges")},
		{{"edges", "4:0", "-o", "b", "--debounce=2s"}, exitUsage,
		 "qkgpio: --debounce is at most 1s" + tryHelpOf("edges")},
		{{"edges", "4:0", "-o", "b", "--bias=up"}, exitUsage,
		 "qkgpio: BIAS is pull-up, pull-down, disabled or as-is, not 'up'" +
			 tryHelpOf("edges")},
		{{"edges", "4:0", "-o", "b", "--keep"}, exitUsage,
		 "qkgpio: 'edges' takes no option '--keep'" + tryHelpOf("edges")},
		{{"monitor", "--rising"}, exitUsage,
		 "qkgpio: 'monitor' takes no option '--rising'" +
			 tryHelpOf("monitor")},
		{{"read", "0x1", "--bias=pull-up"}, exitUsage,
		 "qkgpio: 'read' takes no option '--bias'" +
			 tryHelpOf("read")},
		{{"edges", "4:0", "-o", "b", "-r", "-f", "-p", "10ms", "-t", "2",
		  "-n", "3", "-b", "pull-down", "--json"},
		 exitNoDevice, ""},
		{{"request", "4:0", "b", "--bias=pull-up"}, exitNoDevice, ""},
		{{"set", "4:0", "1", "-o", "b", "--bias=disabled"}, exitNoDevice, ""},
	};
	expectRuns(cases);
}

TEST(ToolRun, ADeviceOptionWithoutItsPathIsSaidSo)
{
	struct Case {
		std::vector<std::string> args;
		std::string err;
	};
	// A command name in the place of the path means that the path was forgotten, so the option is
	// blamed. With a real path, or with --device=list, the path counts as given and the command is
	// what is missing.
	const Case cases[] = {
		{{"--device", "list"},
		 "qkgpio: option '--device' needs an argument" + tryHelp},
		{{"-d", "print"}, "qkgpio: option '-d' needs an argument" + tryHelp},
		{{"--device", "/dev/qk_gpio"}, "qkgpio: missing COMMAND" + tryHelp},
		{{"--device=list"}, "qkgpio: missing COMMAND" + tryHelp},
		{{}, "qkgpio: missing COMMAND" + tryHelp},
	};
	for (const auto &c : cases) {
		// An added --device would come last and replace the one under test.
		const auto run = qkgpio(c.args, "");
		EXPECT_EQ(run.status, exitUsage) << c.err;
		EXPECT_EQ(run.err, c.err);
	}
}

TEST(ToolRun, TheUsageLineOfACommandWithoutArgumentsEndsAtItsName)
{
	for (const std::string command : {"print", "clear"}) {
		const auto run = qkgpio({command, "--help"});
		EXPECT_EQ(run.status, exitOk);
		// The first line with its newline. Without any newline npos + 1 wraps to 0, and the empty
		// string fails the comparison.
		EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
			  "usage: qkgpio " + command + "\n");
	}
}

} // namespace
