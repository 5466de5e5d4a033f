// The qkgpio program of this build, run without the module: what it
// refuses as usage before it opens the device, and what it does not.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The status stays -1 unless the tool ran and exited by itself, so a signal or a failed fork
// cannot pass for an expected exit code.
struct Run {
	int status = -1;
	std::string err;
};

// Runs the tool with args and a device that is not there; its stderr.
Run qkgpio(std::vector<std::string> args)
{
	args.insert(args.begin(), QKGPIO_TOOL);
	// Going last is fine, since options are taken after the operands too.
	args.push_back("--device=/nonexistent/qk_gpio");
	int err[2];
	if (::pipe(err) != 0)
		return {};
	const pid_t child = ::fork();
	if (child == 0) {
		std::vector<char *> argv;
		for (auto &arg : args)
			argv.push_back(arg.data());
		// execv finds the end of the arguments by this null pointer.
		argv.push_back(nullptr);
		::dup2(err[1], STDERR_FILENO);
		::close(err[0]);
		::close(err[1]);
		::execv(argv[0], argv.data());
		::_exit(127);
	}
	::close(err[1]);
	// The parent's own write end had to be closed first, or the read below would never see the end
	// of the pipe.
	Run run;
	char buffer[512];
	ssize_t size;
	// Reads to the end before waiting: a child with more to say than the pipe holds would block,
	// and waitpid with it.
	while ((size = ::read(err[0], buffer, sizeof(buffer))) > 0)
		run.err.append(buffer, static_cast<std::size_t>(size));
	::close(err[0]);
	int status = 0;
	// After a failed fork child is -1, which waitpid would take as any child.
	if (child > 0 && ::waitpid(child, &status, 0) == child &&
	    WIFEXITED(status))
		run.status = WEXITSTATUS(status);
	return run;
}

constexpr int exitUsage = 2;
constexpr int exitNoDevice = 3;
const std::string tryHelp = "\nTry 'qkgpio --help'.\n";

TEST(ToolRun, AnOwnerOfMoreThan15BytesIsUsageBeforeTheDevice)
{
	// The name is 16 bytes long: 7 + 1 + 7 + 1.
	const std::string refused =
		"qkgpio: owner name longer than 15 bytes: 'sixteen-letters!'" +
		tryHelp;
	for (const std::vector<std::string> &args :
	     {std::vector<std::string>{"request", "3:13", "sixteen-letters!"},
	      {"request", "3:13", "--owner=sixteen-letters!"},
	      {"set", "3:13", "1", "--owner", "sixteen-letters!"}}) {
		// The device does not exist, so getting the usage status instead of the device one shows
		// that the name is checked before the open.
		const auto run = qkgpio(args);
		EXPECT_EQ(run.status, exitUsage) << args[0];
		EXPECT_EQ(run.err, refused) << args[0];
	}
	// Bytes, not characters: "é" is two.
	const auto accented = qkgpio({"request", "3:13", "\xC3\xA9t\xC3\xA9-1234567890"});
	// The name has 14 characters but 16 bytes: two for each é, and 12 others.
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
	struct Case {
		std::vector<std::string> args;
		int status;
		std::string err;
	};
	// Owner and mask can each be an operand or an option, but not both at once: with --owner the
	// word radio has no place left, and with --mask neither has 0x1. An owner is required, a mask
	// is not.
	const Case cases[] = {
		{{"request", "3:13", "--owner=audio"}, exitNoDevice, ""},
		{{"request", "3:13", "--owner", "audio", "--mask", "0x1"},
		 exitNoDevice, ""},
		{{"request", "--mask=1", "3:13", "audio"}, exitNoDevice, ""},
		{{"request", "3:13", "audio", "0x1"}, exitNoDevice, ""},
		{{"request", "3:13", "--mask=1"}, exitUsage,
		 "qkgpio: missing OWNER" + tryHelp},
		{{"request", "3:13", "--owner=audio", "radio"}, exitUsage,
		 "qkgpio: unexpected argument 'radio'" + tryHelp},
		{{"request", "3:13", "audio", "0x1", "--mask=0x2"}, exitUsage,
		 "qkgpio: unexpected argument '0x1'" + tryHelp},
		{{"request", "3:13", "audio", "--keep"}, exitUsage,
		 "qkgpio: 'request' takes no option '--keep'" + tryHelp},
	};
	for (const auto &c : cases) {
		const auto run = qkgpio(c.args);
		std::string shown;
		for (const auto &arg : c.args)
			shown += " " + arg;
		EXPECT_EQ(run.status, c.status) << shown << "\n" << run.err;
		// An empty err means that only the status is compared; the message for the missing device
		// is checked in the test above.
		if (!c.err.empty()) {
			EXPECT_EQ(run.err, c.err) << shown;
		}
	}
}

} // namespace
