/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: work items. The simulated kernel has no worker thread: a
 * scheduled item runs when someone flushes it, as a test does to let the
 * kernel's worker catch up.
 */
#ifndef QKSIM_LINUX_WORKQUEUE_H
#define QKSIM_LINUX_WORKQUEUE_H

#include <linux/types.h>

struct work_struct;
typedef void (*work_func_t)(struct work_struct *work);

struct work_struct {
	work_func_t func;
	int pending;
};

#define DECLARE_WORK(name, fn)	struct work_struct name = { (fn), 0 }

#ifdef __cplusplus
extern "C" {
#endif

bool schedule_work(struct work_struct *work);
bool flush_work(struct work_struct *work);

#ifdef __cplusplus
}
#endif

#endif /* QKSIM_LINUX_WORKQUEUE_H */
