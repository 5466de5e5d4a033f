// SPDX-License-Identifier: GPL-2.0
#include "tasks.h"

#include <algorithm>
#include <cstring>

namespace qksim {

namespace {

// Gives each thread its own task, filled lazily. reset() only raises a shared generation; a thread
// whose copy is behind refills it with the defaults at its next current(), and generation 0 forces
// that on first use.
struct ThreadTask {
	std::uint64_t generation = 0;
	task_struct task{};
};

thread_local ThreadTask threadTask;

void fill(task_struct &task, std::string_view comm, pid_t pid, pid_t tgid)
{
	const std::size_t length = std::min(comm.size(), sizeof(task.comm) - 1);

	std::memset(task.comm, 0, sizeof(task.comm));
	std::memcpy(task.comm, comm.data(), length);
	task.pid = pid;
	task.tgid = tgid;
	task.fatal_signal = 0;
}

} // namespace

task_struct *Tasks::current()
{
	if (threadTask.generation != generation_.load()) {
		fill(threadTask.task, defaultComm, defaultPid, defaultTgid);
		threadTask.generation = generation_.load();
	}
	return &threadTask.task;
}

void Tasks::setCurrent(std::string_view comm, pid_t pid, pid_t tgid)
{
	// Catches up with the generation first, or the next current() would overwrite these values.
	current();
	fill(threadTask.task, comm, pid, tgid);
}

void Tasks::reset()
{
	generation_++;
}

} // namespace qksim
