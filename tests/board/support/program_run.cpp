/*
 * Runs a program to its end and collects its exit status, standard output and standard error. The
 * child writes into two pipes, which the parent drains together before it waits for the child.
 */
#include "program_run.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qkgpio/base/unique_fd.hpp"

namespace board {
namespace {

using qkgpio::base::UniqueFd;

struct Pipe {
	UniqueFd read;
	UniqueFd write;
};

Pipe makePipe()
{
	int fds[2];
	// Close-on-exec keeps the pipe's own descriptors out of the program; the copies made by dup2
	// lack the flag and stay open.
	if (::pipe2(fds, O_CLOEXEC) != 0)
		throw std::system_error(errno, std::generic_category(), "pipe");
	return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Both pipes are polled at once: reading one to its end first could hang, with the child blocked
// on the other once it is full.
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
				// poll skips negative descriptors, so a finished stream drops out.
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
	Pipe out = makePipe();
	Pipe err = makePipe();

	// The pointers refer to argv's strings. Its first entry must be a path, as execv does not
	// search PATH.
	std::vector<char *> args;
	for (const auto &arg : argv)
		args.push_back(const_cast<char *>(arg.c_str()));
	args.push_back(nullptr);

	const pid_t child = ::fork();
	if (child < 0)
		throw std::system_error(errno, std::generic_category(), "fork");
	if (child == 0) {
		::dup2(out.write.get(), STDOUT_FILENO);
		::dup2(err.write.get(), STDERR_FILENO);
		::execv(args[0], args.data());
		::_exit(127);
	}
	// While the parent held a write end, its reads would never see the end.
	out.write.reset();
	err.write.reset();

	ProgramRun result;
	readAll(out.read.get(), err.read.get(), result.out, result.err);
	int status = 0;
	if (::waitpid(child, &status, 0) != child)
		throw std::system_error(errno, std::generic_category(),
					"waitpid");
	// -1 means ended by a signal; 127 is also what a failed exec gives.
	result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return result;
}

} // namespace board
