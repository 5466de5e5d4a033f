// SPDX-License-Identifier: MIT
#include "reader_processes.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "board/limit/qkboard_limit.h"
#include "qkgpio/base/unique_fd.hpp"
#include "qkgpio/qkgpio.hpp"
#include "support/pipe.hpp"

namespace bench {

namespace {

using board::makePipe;
using board::Pipe;
using qkgpio::base::UniqueFd;

// When a reader ran its calls, in ns of CLOCK_MONOTONIC, which all
// processors share.
struct Span {
	std::int64_t start;
	std::int64_t end;
};

std::int64_t nowNs()
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(
		       std::chrono::steady_clock::now().time_since_epoch())
		.count();
}

// Tries once and counts a short write as failure. The messages here are one byte or one Span,
// small enough for a pipe to take whole.
bool writeAll(int fd, const void *data, std::size_t size)
{
	return ::write(fd, data, size) == static_cast<ssize_t>(size);
}

bool readAll(int fd, void *data, std::size_t size)
{
	// End of file gives 0, so a writer that died before reporting counts as failure too.
	return ::read(fd, data, size) == static_cast<ssize_t>(size);
}

// The reader's process: pins itself, opens its device, says it is ready
// (one byte on `report`), waits for the start (one byte on `start`), reads
// `calls` times and reports its Span. Never returns.
[[noreturn]] void runReader(const Reader &reader, int calls, int report,
			    int start)
{
	// This text stands when a pipe transfer fails, since that path throws nothing.
	const char *failed = "cannot report";

	try {
		cpu_set_t cpus;
		CPU_ZERO(&cpus);
		CPU_SET(reader.cpu, &cpus);
		if (::sched_setaffinity(0, sizeof(cpus), &cpus) != 0)
			throw std::system_error(errno, std::generic_category(),
						"sched_setaffinity");
		const bool limit = reader.source == Source::limit;
		const UniqueFd device = UniqueFd::open(
			limit ? "/dev/" QKBOARD_LIMIT_DEVICE
			      : std::string(qkgpio::Device::defaultPath),
			O_RDWR);
		const unsigned long command =
			limit ? QKBOARD_LIMIT_READ : QK_GPIO_READ;
		GpioValueInfo value{reader.handle, 0};
		char byte = 0;

		if (writeAll(report, &byte, 1) && readAll(start, &byte, 1)) {
			// The clock starts only after the start byte has arrived, which keeps pinning and
			// opening the device out of the Span.
			Span span{nowNs(), 0};

			for (int i = 0; i < calls; ++i)
				if (::ioctl(device.get(), command, &value) < 0)
					throw std::system_error(
						errno, std::generic_category(),
						"READ");
			span.end = nowNs();
			// _exit skips the destructors and the stdio flush of the state copied from the parent,
			// so output buffered there is not printed twice.
			if (writeAll(report, &span, sizeof(span)))
				::_exit(0);
		}
	} catch (const std::exception &error) {
		failed = error.what();
	}
	std::fprintf(stderr, "qkgpio-bench: reader on CPU %d: %s\n",
		     reader.cpu, failed);
	::_exit(1);
}

// A reader's process seen from the parent: killed and reaped unless it
// ended by itself.
class ReaderProcess {
public:
	ReaderProcess(const Reader &reader, int calls)
	{
		Pipe report = makePipe();
		Pipe start = makePipe();

		pid_ = ::fork();
		if (pid_ < 0)
			throw std::system_error(errno, std::generic_category(),
						"fork");
		// The child stays inside runReader until it exits, so the lines below run in the parent
		// alone.
		if (pid_ == 0)
			runReader(reader, calls, report.write.get(),
				  start.read.get());
		// The parent keeps one end of each pipe. Its copy of the report's write end closes on
		// return, so a reader's death shows up as end of file instead of blocking the parent.
		report_ = std::move(report.read);
		start_ = std::move(start.write);
	}
	ReaderProcess(const ReaderProcess &) = delete;
	ReaderProcess &operator=(const ReaderProcess &) = delete;
	~ReaderProcess()
	{
		// Zero means finish() has already reaped the reader; kill() with 0 would signal the
		// parent's whole process group.
		if (pid_ > 0) {
			::kill(pid_, SIGKILL);
			::waitpid(pid_, nullptr, 0);
		}
	}

	void awaitReady() const
	{
		char byte;

		if (!readAll(report_.get(), &byte, 1))
			throw std::runtime_error("a reader did not start");
	}
	void start() const
	{
		const char byte = 0;

		if (!writeAll(start_.get(), &byte, 1))
			throw std::runtime_error("cannot start a reader");
	}
	// Waits for the reader's end; throws unless it succeeded.
	Span finish()
	{
		Span span{};
		int status = 0;
		// The Span is read before the wait, and missing data is not reported until the child has
		// been reaped.
		const bool reported = readAll(report_.get(), &span, sizeof(span));

		if (::waitpid(pid_, &status, 0) != pid_)
			throw std::system_error(errno, std::generic_category(),
						"waitpid");
		// Once reaped, the pid may be reused, so the destructor must no longer signal it.
		pid_ = 0;
		if (!reported || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
			throw std::runtime_error("a reader failed");
		return span;
	}

private:
	pid_t pid_ = 0;
	UniqueFd report_;
	UniqueFd start_;
};

} // namespace

double readsPerSecond(const std::vector<Reader> &readers, int calls)
{
	// ReaderProcess cannot be copied or moved, hence the pointers. If a later step throws,
	// destroying the vector kills and reaps the readers still running.
	std::vector<std::unique_ptr<ReaderProcess>> processes;

	for (const Reader &reader : readers)
		processes.push_back(
			std::make_unique<ReaderProcess>(reader, calls));
	// All readers must be ready before the first is started, or the calls of one would overlap the
	// setup of another.
	for (const auto &process : processes)
		process->awaitReady();
	for (const auto &process : processes)
		process->start();
	std::int64_t first = INT64_MAX;
	std::int64_t last = INT64_MIN;
	for (const auto &process : processes) {
		const Span span = process->finish();
		first = std::min(first, span.start);
		last = std::max(last, span.end);
	}
	// The time runs from the earliest start to the latest end. Two readers of 10000 calls, running
	// from 0 to 0.9 s and from 0.1 to 1.0 s, give 20000 calls per second.
	const double seconds = static_cast<double>(last - first) / 1e9;
	return seconds > 0 ? static_cast<double>(calls) *
				     static_cast<double>(readers.size()) / seconds
			   : 0;
}

int onlineCpus()
{
	return static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
}

} // namespace bench
