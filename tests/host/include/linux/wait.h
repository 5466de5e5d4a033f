/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: wait queues. Every queue is taken to have a waiter: a
 * wake-up is counted, so that a test can tell whether a waiter would have
 * woken, and waking with interrupts masked or a raw spinlock held fails
 * the test. A host thread that waits looks at its condition again at each
 * wake-up and every millisecond, and ends its wait once the test kills
 * the task (a kill stands for any signal).
 */
#ifndef QKSIM_LINUX_WAIT_H
#define QKSIM_LINUX_WAIT_H

#include <linux/errno.h>
#include <linux/spinlock_types.h>
#include <linux/types.h>

/**
 * struct wait_queue_head - a wait queue
 * @wakeups: the wake-ups so far
 * @lock: the queue's own lock, which a caller may hold to wait or to wake
 *	with wait_event_interruptible_locked() and wake_up_locked_poll()
 */
typedef struct wait_queue_head {
	unsigned int wakeups;
	spinlock_t lock;
} wait_queue_head_t;

#define DECLARE_WAIT_QUEUE_HEAD(name) \
	wait_queue_head_t name = { 0, __SPIN_LOCK_UNLOCKED(name.lock) }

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
void wake_up(wait_queue_head_t *wq);
/* With @wq's own lock held, taken by spin_lock() (linux/spinlock.h). */
void wake_up_locked_poll(wait_queue_head_t *wq, unsigned int events);
void qksim_wait_begin(const char *what);
int qksim_wait_pause(wait_queue_head_t *wq);
void qksim_wait_pause_uninterruptible(wait_queue_head_t *wq);
#ifdef __cplusplus
}
#endif

/* Uninterruptible: a kill does not end it. */
#define wait_event(wq, condition) \
do { \
	qksim_wait_begin("wait_event()"); \
	while (!(condition)) \
		qksim_wait_pause_uninterruptible(&(wq)); \
} while (0)

#define wait_event_interruptible(wq, condition) \
({ \
	int __ret = 0; \
	qksim_wait_begin("wait_event_interruptible()"); \
	while (!(condition)) { \
		if (qksim_wait_pause(&(wq))) { \
			__ret = -ERESTARTSYS; \
			break; \
		} \
	} \
	__ret; \
})

/*
 * Entered and left with @lock held by spin_lock_irq() (linux/spinlock.h);
 * waits without it.
 */
#define wait_event_interruptible_lock_irq(wq, condition, lock) \
({ \
	int __ret = 0; \
	while (!(condition)) { \
		spin_unlock_irq(&(lock)); \
		qksim_wait_begin("wait_event_interruptible_lock_irq()"); \
		if (qksim_wait_pause(&(wq))) \
			__ret = -ERESTARTSYS; \
		spin_lock_irq(&(lock)); \
		if (__ret) \
			break; \
	} \
	__ret; \
})

/*
 * Entered and left with the queue's own lock held by spin_lock()
 * (linux/spinlock.h); waits without it.
 */
#define wait_event_interruptible_locked(wq, condition) \
({ \
	int __ret = 0; \
	lockdep_assert_held(&(wq).lock); \
	while (!(condition)) { \
		spin_unlock(&(wq).lock); \
		qksim_wait_begin("wait_event_interruptible_locked()"); \
		if (qksim_wait_pause(&(wq))) \
			__ret = -ERESTARTSYS; \
		spin_lock(&(wq).lock); \
		if (__ret) \
			break; \
	} \
	__ret; \
})

#endif /* QKSIM_LINUX_WAIT_H */
