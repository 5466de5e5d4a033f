#include "program_run.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace board {
namespace {

void readAll(int outFd, int errFd, std::string &out, std::string &err)
{
	pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
	std::string *sinks[2] = {&out, &err};
	int open = 2;
	while (open > 0) {
		if (::poll(fds, 2, -1) < 0 && errno != EINTR)
			throw std::system_error(errno, std::generic_category(),
						"poll");
		for (int i = 0; i < 2; ++i) {
			if (fds[i].fd < 0 || !fds[i].revents)
				continue;
			char buffer[4096];
			const ssize_t size = ::read(fds[i].fd, buffer, sizeof(buffer));
			if (size <= 0) {
				fds[i].fd = -1;
				--open;
				continue;
			}
			sinks[i]->append(buffer, static_cast<std::size_t>(size));
		}
	}
}

} // namespace

ProgramRun ProgramRun::run(const std::vector<std::string> &argv)
{
	int outPipe[2];
	int errPipe[2];
	if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
		throw std::system_error(errno, std::generic_category(), "pipe");

	std::vector<char *> args;
	for (const auto &arg : argv)
		args.push_back(const_cast<char *>(arg.c_str()));
	args.push_back(nullptr);

	const pid_t child = ::fork();
	if (child < 0)
		throw std::system_error(errno, std::generic_category(), "fork");
	if (child == 0) {
		::dup2(outPipe[1], STDOUT_FILENO);
		::dup2(errPipe[1], STDERR_FILENO);
		::execv(args[0], args.data());
		::_exit(127);
	}
	::close(outPipe[1]);
	::close(errPipe[1]);

	ProgramRun result;
	readAll(outPipe[0], errPipe[0], result.out, result.err);
	::close(outPipe[0]);
	::close(errPipe[0]);
	int status = 0;
	if (::waitpid(child, &status, 0) != child)
		throw std::system_error(errno, std::generic_category(),
					"waitpid");
	result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return result;
}

} // namespace board
