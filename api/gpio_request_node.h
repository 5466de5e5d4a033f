/* SPDX-License-Identifier: GPL-2.0 */
/* The registry record of one line claim. */
#ifndef QK_GPIO_REQUEST_NODE_H
#define QK_GPIO_REQUEST_NODE_H

#include <linux/atomic.h>
#include <linux/list.h>
#include <linux/sched.h>
#include <linux/types.h>
#include "qk_gpio.h"

#ifdef __cplusplus
extern "C" {
#endif

/**
 * struct GpioRequestNode - one claim in the registry
 * @link: position in the registry list
 * @req: the caller's request as it stood when the claim was made; carries
 *	the claim's handle and a zero-terminated owner name
 * @tgid: thread-group id of the requesting task
 * @pid: id of the requesting task
 * @process: command name of the requesting task
 * @busyCount: number of holds taken by operations under way
 * @isKernel: caller kind passed to the request
 * @ended: set once by cancel; an ended claim is found by nobody and is
 *	retired by whoever drops its last hold
 *
 * @link and @ended are protected by the registry lock. @busyCount is raised
 * only under that lock and lowered without it. All other fields are written
 * before the record is inserted and never change afterwards, so a holder
 * reads them without the lock.
 */
struct GpioRequestNode {
	struct list_head link;
	struct GpioRequestInfo req;
	s32 tgid;
	s32 pid;
	char process[TASK_COMM_LEN];
	atomic_t busyCount;
	int isKernel;
	bool ended;
};

void GpioRequestNode_print(const char *pTag,
			   const struct GpioRequestNode *node);

#ifdef __cplusplus
}
#endif

#endif /* QK_GPIO_REQUEST_NODE_H */
