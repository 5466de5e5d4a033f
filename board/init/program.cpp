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

// posix_spawn's file actions, released whatever happens.
class SpawnActions {
public:
	SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
	SpawnActions(const SpawnActions &) = delete;
	SpawnActions &operator=(const SpawnActions &) = delete;
	~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }

	posix_spawn_file_actions_t *get() { return &actions_; }

private:
	posix_spawn_file_actions_t actions_;
};

void checkSpawn(int error, const char *what)
{
	if (error)
		throw std::system_error(error, std::generic_category(), what);
}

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

int Program::run(int outputFd) const
{
	SpawnActions actions;
	std::vector<char *> argv;
	pid_t pid;
	int status;

	checkSpawn(::posix_spawn_file_actions_addopen(actions.get(),
		STDIN_FILENO, "/dev/null", O_RDONLY, 0), "stdin");
	checkSpawn(::posix_spawn_file_actions_adddup2(actions.get(),
		outputFd, STDOUT_FILENO), "stdout");
	checkSpawn(::posix_spawn_file_actions_adddup2(actions.get(),
		outputFd, STDERR_FILENO), "stderr");
	checkSpawn(::posix_spawn_file_actions_addchdir_np(actions.get(),
		"/"), "chdir");

	argv.push_back(const_cast<char *>(path_.c_str()));
	for (const std::string &argument : arguments_)
		argv.push_back(const_cast<char *>(argument.c_str()));
	argv.push_back(nullptr);

	const int error = ::posix_spawn(&pid, path_.c_str(), actions.get(),
					nullptr, argv.data(), environment);
	if (error)
		throw std::system_error(error, std::generic_category(),
					"run " + path_);

	for (;;) {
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
		if (WIFSIGNALED(status))
			return 128 + WTERMSIG(status);
	}
}

} // namespace board::init
