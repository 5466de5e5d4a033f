// SPDX-License-Identifier: MIT
#include "program.hpp"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace board::init {
namespace {

// A posix_spawn record (file actions or attributes), released whatever
// happens.
template <typename Record, int (*init)(Record *), int (*destroy)(Record *)>
class SpawnRecord {
public:
	SpawnRecord() { init(&record_); }
	// A copy would make destroy run twice on the same record.
	SpawnRecord(const SpawnRecord &) = delete;
	SpawnRecord &operator=(const SpawnRecord &) = delete;
	~SpawnRecord() { destroy(&record_); }

	Record *get() { return &record_; }

private:
	Record record_;
};

using SpawnActions = SpawnRecord<posix_spawn_file_actions_t,
				 ::posix_spawn_file_actions_init,
				 ::posix_spawn_file_actions_destroy>;
using SpawnAttributes = SpawnRecord<posix_spawnattr_t,
				    ::posix_spawnattr_init,
				    ::posix_spawnattr_destroy>;

// The posix_spawn functions return their error number instead of setting errno, so the result is
// passed in directly.
void checkSpawn(int error, const char *what)
{
	if (error)
		throw std::system_error(error, std::generic_category(), what);
}

// This is the program's whole environment; nothing from the init's own is passed on.
char *const environment[] = {
	const_cast<char *>("PATH=/bin"),
	const_cast<char *>("HOME=/"),
	nullptr,
};

} // namespace

Program::Program(std::string path, std::vector<std::string> arguments)
	: path_(std::move(path)), arguments_(std::move(arguments))
{
}

// Gives the program an empty stdin and sends both output streams to outputFd, which stays open in
// the init and remains the caller's to close.
int Program::run(int outputFd) const
{
	SpawnActions actions;

	checkSpawn(::posix_spawn_file_actions_addopen(actions.get(),
		STDIN_FILENO, "/dev/null", O_RDONLY, 0), "stdin");
	checkSpawn(::posix_spawn_file_actions_adddup2(actions.get(),
		outputFd, STDOUT_FILENO), "stdout");
	checkSpawn(::posix_spawn_file_actions_adddup2(actions.get(),
		outputFd, STDERR_FILENO), "stderr");
	return spawn(actions.get(), nullptr);
}

int Program::runOnTerminal(const std::string &device) const
{
	SpawnActions actions;
	SpawnAttributes attributes;

	// The new session leader's first open of a terminal makes it the
	// session's controlling terminal; posix_spawn starts the session
	// before it opens the files.
	checkSpawn(::posix_spawnattr_setflags(attributes.get(),
		POSIX_SPAWN_SETSID), "setsid");
	// File actions run in the order they are added, so this open must precede the copies of
	// descriptor 0 below. O_NOCTTY here would keep the device from becoming the controlling
	// terminal.
	checkSpawn(::posix_spawn_file_actions_addopen(actions.get(),
		STDIN_FILENO, device.c_str(), O_RDWR, 0), "stdin");
	checkSpawn(::posix_spawn_file_actions_adddup2(actions.get(),
		STDIN_FILENO, STDOUT_FILENO), "stdout");
	checkSpawn(::posix_spawn_file_actions_adddup2(actions.get(),
		STDIN_FILENO, STDERR_FILENO), "stderr");
	return spawn(actions.get(), attributes.get());
}

int Program::spawn(posix_spawn_file_actions_t *actions,
		   const posix_spawnattr_t *attributes) const
{
	std::vector<char *> argv;
	pid_t pid;
	int status;

	// Added after the callers' actions, so a relative device path is still opened from the init's
	// directory, while a relative program path is looked up from "/".
	checkSpawn(::posix_spawn_file_actions_addchdir_np(actions, "/"),
		   "chdir");

	// These pointers borrow from path_ and arguments_, which stay unchanged until the spawn call
	// returns.
	argv.push_back(const_cast<char *>(path_.c_str()));
	for (const std::string &argument : arguments_)
		argv.push_back(const_cast<char *>(argument.c_str()));
	argv.push_back(nullptr);

	const int error = ::posix_spawn(&pid, path_.c_str(), actions,
					attributes, argv.data(), environment);
	if (error)
		throw std::system_error(error, std::generic_category(),
					"run " + path_);

	for (;;) {
		// Waits for any child, not just pid, because orphaned processes pass to PID 1 and would
		// otherwise stay zombies. Their statuses are dropped by the check below.
		const pid_t reaped = ::waitpid(-1, &status, 0);

		if (reaped < 0 && errno == EINTR)
			continue;
		if (reaped < 0)
			throw std::system_error(errno, std::generic_category(),
						"wait for " + path_);
		if (reaped != pid)
			continue;
		if (WIFEXITED(status))
			return WEXITSTATUS(status);
		// Follows the shell's convention for death by signal: SIGKILL, number 9, gives 137.
		if (WIFSIGNALED(status))
			return 128 + WTERMSIG(status);
	}
}

} // namespace board::init
