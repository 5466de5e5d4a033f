/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: wait queues. Nothing waits on the host, but every queue
 * is taken to have a waiter: a wake-up is counted, so that a test can
 * tell whether a waiter would have woken.
 */
#ifndef QKSIM_LINUX_WAIT_H
#define QKSIM_LINUX_WAIT_H

#include <linux/types.h>

typedef struct wait_queue_head {
	unsigned int wakeups;
} wait_queue_head_t;

#define DECLARE_WAIT_QUEUE_HEAD(name)	wait_queue_head_t name = { 0 }

static inline bool wq_has_sleeper(wait_queue_head_t *wq)
{
	(void)wq;
	return true;
}

#ifdef __cplusplus
extern "C" {
#endif
void init_waitqueue_head(wait_queue_head_t *wq);
void wake_up_interruptible_poll(wait_queue_head_t *wq, unsigned int events);
#ifdef __cplusplus
}
#endif

#endif /* QKSIM_LINUX_WAIT_H */
