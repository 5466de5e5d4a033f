// SPDX-License-Identifier: GPL-2.0
#pragma once

#include <linux/sched.h>

#include <atomic>
#include <cstdint>
#include <string_view>

namespace qksim {

/* The task that each host thread stands for: what "current" returns. */
class Tasks {
public:
	static constexpr std::string_view defaultComm = "qk-test";
	static constexpr pid_t defaultPid = 4242;
	static constexpr pid_t defaultTgid = 4240;

	task_struct *current();
	/* The name is cut to 15 characters, as the kernel keeps it. */
	void setCurrent(std::string_view comm, pid_t pid, pid_t tgid);
	/* Every thread starts over as the default task. */
	void reset();

private:
	std::atomic<std::uint64_t> generation_{ 1 };
};

} // namespace qksim
