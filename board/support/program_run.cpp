// SPDX-License-Identifier: MIT
#include "program_run.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pipe.hpp"

namespace board {
namespace {

using qkgpio::base::UniqueFd;

// Reads both pipes to their end; kills pid at the deadline.
void readAll(int outFd, int errFd, std::string &out, std::string &err,
	     pid_t pid, std::chrono::steady_clock::time_point deadline)
{
	// Both pipes are polled together: draining one to its end first could leave the program
	// blocked on the other once that one is full.
	pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
	std::string *sinks[2] = {&out, &err};
	int open = 2;
	bool killed = false;
	while (open > 0) {
		// Rounding up keeps the last fraction of a millisecond from becoming a timeout of 0: 0.4
		// ms left waits 1 ms.
		const auto left = std::chrono::ceil<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now());
		// After the kill the wait has no limit, since the pipes end when their last writer is
		// gone. Before it, a deadline already past gives 0, and a very long wait is cut to a value
		// that fits an int.
		const int timeoutMs = killed ? -1
			: static_cast<int>(std::clamp<long long>(
				  left.count(), 0, 1 << 30));
		const int ready = ::poll(fds, 2, timeoutMs);
		if (ready < 0 && errno != EINTR)
			throw std::system_error(errno, std::generic_category(),
						"poll");
		if (ready == 0 && !killed) {
			::kill(pid, SIGKILL);
			killed = true;
			continue;
		}
		// After an interrupted poll() the revents may be stale, so they are looked at only when it
		// reported something ready.
		for (int i = 0; ready > 0 && i < 2; ++i) {
			// Any event counts, not POLLIN alone: a pipe whose writers are gone may report only
			// POLLHUP, and read() then returns 0.
			if (fds[i].fd < 0 || !fds[i].revents)
				continue;
			char buffer[4096];
			const ssize_t size = ::read(fds[i].fd, buffer, sizeof(buffer));
			if (size <= 0) {
				// poll() ignores a negative descriptor, so a finished pipe drops out while the
				// other goes on.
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
	return RunningProgram(argv).finish();
}

RunningProgram::RunningProgram(const std::vector<std::string> &argv)
{
	Pipe out = makePipe();
	Pipe err = makePipe();

	std::vector<char *> args;
	for (const auto &arg : argv)
		args.push_back(const_cast<char *>(arg.c_str()));
	args.push_back(nullptr);

	// The argument array is built before the fork, because the child of a threaded process may
	// call only async-signal-safe functions until it execs, which rules out allocating.
	pid_ = ::fork();
	if (pid_ < 0)
		throw std::system_error(errno, std::generic_category(), "fork");
	// dup2() clears close-on-exec on the two copies, so they survive the exec while the pipe's own
	// descriptors close. A failed exec shows up as exit status 127.
	if (pid_ == 0) {
		::dup2(out.write.get(), STDOUT_FILENO);
		::dup2(err.write.get(), STDERR_FILENO);
		::execv(args[0], args.data());
		::_exit(127);
	}
	// Only the read ends are kept. The write ends close on return; if this process kept them,
	// readAll() would never see the end of the output.
	outPipe_ = std::move(out.read);
	errPipe_ = std::move(err.read);
}

RunningProgram::~RunningProgram()
{
	// finish() sets pid_ to -1 once it has reaped the program, so that a number the kernel may
	// have reused is not killed here.
	if (pid_ > 0) {
		::kill(pid_, SIGKILL);
		::waitpid(pid_, nullptr, 0);
	}
}

bool RunningProgram::holdsOpen(const std::string &suffix) const
{
	const std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
	std::error_code unreadable;
	// If the directory cannot be opened, the iterator equals the end at once and the answer is
	// false.
	for (const auto &entry :
	     std::filesystem::directory_iterator(fds, unreadable)) {
		const auto target =
			std::filesystem::read_symlink(entry.path(), unreadable);
		if (!unreadable && target.string().ends_with(suffix))
			return true;
	}
	return false;
}

void RunningProgram::signal(int number) const
{
	if (::kill(pid_, number) != 0)
		throw std::system_error(errno, std::generic_category(), "kill");
}

void RunningProgram::stop() const
{
	signal(SIGSTOP);
	int status = 0;
	if (::waitpid(pid_, &status, WUNTRACED) != pid_)
		throw std::system_error(errno, std::generic_category(),
					"waitpid");
	if (!WIFSTOPPED(status))
		throw std::runtime_error("the program ended instead of stopping");
}

bool RunningProgram::waitForLines(std::size_t count,
				  std::chrono::milliseconds timeout)
{
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	// Counts everything in out_, including what earlier calls read: count is a total since the
	// program started, not a number of further lines.
	while (std::count(out_.begin(), out_.end(), '\n') <
	       static_cast<std::ptrdiff_t>(count)) {
		const auto left = std::chrono::ceil<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now());
		pollfd out{outPipe_.get(), POLLIN, 0};
		if (left.count() <= 0 ||
		    ::poll(&out, 1, static_cast<int>(left.count())) <= 0)
			return false;
		char buffer[4096];
		const ssize_t size = ::read(outPipe_.get(), buffer, sizeof(buffer));
		if (size <= 0)
			return false;
		out_.append(buffer, static_cast<std::size_t>(size));
	}
	return true;
}

ProgramRun RunningProgram::finish(std::chrono::milliseconds timeout)
{
	ProgramRun result;
	readAll(outPipe_.get(), errPipe_.get(), result.out, result.err, pid_,
		std::chrono::steady_clock::now() + timeout);
	// waitForLines() took these bytes from the pipe earlier, so they go in front.
	result.out.insert(0, out_);
	int status = 0;
	if (::waitpid(pid_, &status, 0) != pid_)
		throw std::system_error(errno, std::generic_category(),
					"waitpid");
	pid_ = -1;
	result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return result;
}

} // namespace board
