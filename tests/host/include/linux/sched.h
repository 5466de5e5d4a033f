/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: the calling task. Each host thread is a task whose name
 * and ids the tests set. "current" is a macro for C only, since C++
 * library headers use the word.
 */
#ifndef QKSIM_LINUX_SCHED_H
#define QKSIM_LINUX_SCHED_H

#include <linux/build_bug.h>
#include <linux/kernel.h>
#include <linux/pid.h>
#include <linux/types.h>

#define TASK_COMM_LEN	16
#define TASK_UNINTERRUPTIBLE	2
#define TASK_WAKEKILL		0x100
#define TASK_KILLABLE		(TASK_WAKEKILL | TASK_UNINTERRUPTIBLE)

/*
 * @thread_pid, @tgid_pid: the task's pids, whose numbers in the initial
 * namespace are @pid and @tgid.
 * @fatal_signal: a test has killed the task; killable waits end.
 */
struct task_struct {
	pid_t pid;
	pid_t tgid;
	struct pid *thread_pid;
	struct pid *tgid_pid;
	char comm[TASK_COMM_LEN];
	int fatal_signal;
};

#ifdef __cplusplus
extern "C" {
#endif

struct task_struct *qksim_current(void);
char *qksim_get_task_comm(char *buf, size_t buf_size,
			  struct task_struct *tsk);

#ifdef __cplusplus
}
#endif

#ifndef __cplusplus
#define current	qksim_current()
#endif

static inline pid_t task_pid_nr(struct task_struct *tsk)
{
	return tsk->pid;
}

static inline pid_t task_tgid_nr(struct task_struct *tsk)
{
	return tsk->tgid;
}

/* Copies the name zero-padded; the buffer must be TASK_COMM_LEN bytes. */
#define get_task_comm(buf, tsk) \
({	BUILD_BUG_ON(sizeof(buf) != TASK_COMM_LEN); \
	qksim_get_task_comm(buf, sizeof(buf), tsk); \
})

#endif /* QKSIM_LINUX_SCHED_H */
