// SPDX-License-Identifier: GPL-2.0
#include "tasks.h"

#include <algorithm>
#include <cstring>

struct pid_namespace init_pid_ns = { 0 };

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

} // namespace

pid *Tasks::makePid(pid_t nr, const NamespacedIds *inner, pid_t innerNr)
{
	std::lock_guard lock(pidsMutex_);
	pid &made = pids_.emplace_back();

	atomic_set(&made.count, 1);
	made.numbers[0] = { nr, &init_pid_ns };
	if (inner) {
		made.level = inner->ns->level;
		made.numbers[made.level] = { innerNr, inner->ns };
	}
	return &made;
}

void Tasks::fill(task_struct &task, std::string_view comm, pid_t pid,
		 pid_t tgid, const NamespacedIds *inner)
{
	const std::size_t length = std::min(comm.size(), sizeof(task.comm) - 1);

	std::memset(task.comm, 0, sizeof(task.comm));
	std::memcpy(task.comm, comm.data(), length);
	task.pid = pid;
	task.tgid = tgid;
	task.thread_pid = makePid(pid, inner, inner ? inner->pid : 0);
	task.tgid_pid = makePid(tgid, inner, inner ? inner->tgid : 0);
	task.fatal_signal = 0;
}

task_struct *Tasks::current()
{
	if (threadTask.generation != generation_.load()) {
		fill(threadTask.task, defaultComm, defaultPid, defaultTgid,
		     nullptr);
		threadTask.generation = generation_.load();
	}
	return &threadTask.task;
}

void Tasks::setCurrent(std::string_view comm, pid_t pid, pid_t tgid,
		       const NamespacedIds *inner)
{
	current();
	fill(threadTask.task, comm, pid, tgid, inner);
}

long Tasks::referencesHeld()
{
	std::lock_guard lock(pidsMutex_);
	long held = 0;

	for (pid &p : pids_)
		held += atomic_read(&p.count) - 1;
	return held;
}

void Tasks::reset()
{
	generation_++;
	std::lock_guard lock(pidsMutex_);
	pids_.clear();
}

} // namespace qksim
