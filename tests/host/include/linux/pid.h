/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: a task's pids and the PID namespaces that see them. As
 * in the kernel, a pid has one number per namespace level from the
 * initial one down to the namespace it was made in, and a namespace sees
 * only the pids made in it or below it.
 */
#ifndef QKSIM_LINUX_PID_H
#define QKSIM_LINUX_PID_H

#include <linux/atomic.h>
#include <linux/types.h>

#define QKSIM_PID_LEVELS	3

struct task_struct;

struct pid_namespace {
	unsigned int level;
};

struct upid {
	int nr;
	struct pid_namespace *ns;
};

/* @count: the task's own reference and every get not yet put. */
struct pid {
	atomic_t count;
	unsigned int level;
	struct upid numbers[QKSIM_PID_LEVELS];
};

enum pid_type {
	PIDTYPE_PID,
	PIDTYPE_TGID,
};

#ifdef __cplusplus
extern "C" {
#endif

extern struct pid_namespace init_pid_ns;

struct pid *get_task_pid(struct task_struct *task, enum pid_type type);
/* Flags a put under a raw spinlock: the last one frees. */
void put_pid(struct pid *pid);

#ifdef __cplusplus
}
#endif

static inline struct pid *get_pid(struct pid *pid)
{
	if (pid)
		atomic_inc(&pid->count);
	return pid;
}

static inline pid_t pid_nr_ns(struct pid *pid, struct pid_namespace *ns)
{
	if (pid && ns->level <= pid->level &&
	    pid->numbers[ns->level].ns == ns)
		return pid->numbers[ns->level].nr;
	return 0;
}

#endif /* QKSIM_LINUX_PID_H */
