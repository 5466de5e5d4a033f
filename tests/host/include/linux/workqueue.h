/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: work items. The simulated kernel has no worker thread: a
 * scheduled item runs when someone flushes it, as a test does to let the
 * kernel's worker catch up. A delayed item is due at a time of the
 * simulated clock; a test runs the items due once it has moved the clock.
 */
#ifndef QKSIM_LINUX_WORKQUEUE_H
#define QKSIM_LINUX_WORKQUEUE_H

#include <linux/container_of.h>
#include <linux/types.h>

struct work_struct;
typedef void (*work_func_t)(struct work_struct *work);

struct work_struct {
	work_func_t func;
	int pending;
};

struct delayed_work {
	struct work_struct work;
	/* The simulated time at which it is due, while pending. */
	u64 dueNs;
};

struct workqueue_struct;

#define DECLARE_WORK(name, fn)	struct work_struct name = { (fn), 0 }
#define INIT_DELAYED_WORK(dwork, fn) \
	do { \
		(dwork)->work.func = (fn); \
		(dwork)->work.pending = 0; \
		(dwork)->dueNs = 0; \
	} while (0)

#define system_wq	((struct workqueue_struct *)0)

static inline struct delayed_work *to_delayed_work(struct work_struct *work)
{
	return container_of(work, struct delayed_work, work);
}

#ifdef __cplusplus
extern "C" {
#endif

bool schedule_work(struct work_struct *work);
bool flush_work(struct work_struct *work);
bool mod_delayed_work(struct workqueue_struct *wq, struct delayed_work *dwork,
		      unsigned long delay);
bool cancel_delayed_work_sync(struct delayed_work *dwork);

#ifdef __cplusplus
}
#endif

#endif /* QKSIM_LINUX_WORKQUEUE_H */
