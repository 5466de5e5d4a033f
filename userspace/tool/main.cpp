// SPDX-License-Identifier: MIT
// qkgpio: claims and drives GPIO lines through the QkGpio control device.
// Output goes through stdio only, so that the static binary stays small.
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>

#include "command_line.hpp"
#include "commands.hpp"
#include "session.hpp"

namespace {

using namespace qkgpio::tool;

// Exit statuses: refused also covers any standard exception that main has no closer handler for.
constexpr int exitOk = 0;
constexpr int exitRefused = 1;
constexpr int exitUsage = 2;
constexpr int exitNoDevice = 3;

int fail(int status, const std::string &message)
{
	std::fprintf(stderr, "qkgpio: %s\n", message.c_str());
	return status;
}

// A usage error points to the help of its command, if it has one.
int failUsage(const std::string &message, const Command *command)
{
	const std::string help =
		command ? std::string(command->name) + " --help" : "--help";
	std::fprintf(stderr, "qkgpio: %s\nTry 'qkgpio %s'.\n",
		     message.c_str(), help.c_str());
	return exitUsage;
}

// The command that a command line which did not parse names: its first
// word that names one.
const Command *commandNamedIn(int argc, char **argv)
{
	for (int i = 1; i < argc; ++i)
		if (const Command *command = findCommand(argv[i]))
			return command;
	return nullptr;
}

int run(const CommandLine &line)
{
	if (line.command.empty() || line.command == "help") {
		const Command *command = line.operands.empty()
			? nullptr : findCommand(line.operands.front());
		if (line.version && line.command.empty()) {
			std::printf("qkgpio %s\n",
				    std::string(qkgpio::version()).c_str());
			return exitOk;
		}
		if (line.command.empty() && !line.help) {
			// The command was taken for the device's path.
			if (line.deviceWord && findCommand(line.devicePath))
				throw UsageError("option '" + *line.deviceWord +
						 "' needs an argument");
			throw UsageError("missing COMMAND");
		}
		if (!line.operands.empty() && !command)
			throw UsageError("unknown command '" +
					 line.operands.front() + "'");
		std::fputs((command ? commandHelp(*command) : overviewHelp()).c_str(),
			   stdout);
		return exitOk;
	}
	const Command *command = findCommand(line.command);
	if (!command)
		throw UsageError("unknown command '" + line.command + "'");
	if (line.help) {
		std::fputs(commandHelp(*command).c_str(), stdout);
		return exitOk;
	}
	if (line.version) {
		std::printf("qkgpio %s\n", std::string(qkgpio::version()).c_str());
		return exitOk;
	}
	if (const unsigned extra = line.given & ~command->options)
		throw UsageError("'" + line.command + "' takes no option '" +
				 optionName(extra) + "'");
	Session session(ModuleFiles{line.devicePath});
	Operands operands(line.operands);
	command->run(session, line, operands);
	return exitOk;
}

} // namespace

int main(int argc, char **argv)
{
	std::optional<CommandLine> line;
	try {
		line = parseCommandLine(argc, argv);
		return run(*line);
	} catch (const UsageError &error) {
		return failUsage(error.what(), line ? findCommand(line->command)
						    : commandNamedIn(argc, argv));
	} catch (const std::invalid_argument &error) {
		return failUsage(error.what(), line ? findCommand(line->command)
						    : commandNamedIn(argc, argv));
	} catch (const DeviceUnavailable &error) {
		return fail(exitNoDevice, error.what());
	} catch (const qkgpio::Error &error) {
		return fail(exitRefused, error.what());
	} catch (const std::system_error &error) {
		// Not a refusal: the device, its listing or its events file
		// cannot be used (a file that is not the device answers ENOTTY).
		return fail(exitNoDevice, error.what());
	} catch (const std::exception &error) {
		return fail(exitRefused, error.what());
	}
}
