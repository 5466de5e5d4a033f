// SPDX-License-Identifier: GPL-2.0
#pragma once

#include <linux/pid.h>
#include <linux/sched.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string_view>

namespace qksim {

/*
 * A task's numbers in a PID namespace below the initial one: the
 * namespace and the ids it gives the task.
 */
struct NamespacedIds {
	pid_namespace *ns;
	pid_t pid;
	pid_t tgid;
};

/* The task that each host thread stands for: what "current" returns. */
class Tasks {
public:
	static constexpr std::string_view defaultComm = "qk-test";
	static constexpr pid_t defaultPid = 4242;
	static constexpr pid_t defaultTgid = 4240;

	task_struct *current();
	/*
	 * The name is cut to 15 characters, as the kernel keeps it. @pid and
	 * @tgid are the ids in the initial namespace; @inner, when given,
	 * puts the task in a namespace one level below it.
	 */
	void setCurrent(std::string_view comm, pid_t pid, pid_t tgid,
			const NamespacedIds *inner = nullptr);
	/* The references to the tasks' pids taken and not put yet. */
	long referencesHeld();
	/* Every thread starts over as the default task. */
	void reset();

private:
	void fill(task_struct &task, std::string_view comm, pid_t pid,
		  pid_t tgid, const NamespacedIds *inner);
	pid *makePid(pid_t nr, const NamespacedIds *inner, pid_t innerNr);

	std::atomic<std::uint64_t> generation_{ 1 };
	/* Every pid made since the reset; each keeps its task's reference. */
	std::mutex pidsMutex_;
	std::deque<pid> pids_;
};

} // namespace qksim
