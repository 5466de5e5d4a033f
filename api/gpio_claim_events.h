/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Watches of the claims: one per open events file, each with its own
 * queue of the changes that the registry posts.
 */
#ifndef QK_GPIO_CLAIM_EVENTS_H
#define QK_GPIO_CLAIM_EVENTS_H

#include <linux/kfifo.h>
#include <linux/list.h>
#include <linux/mutex.h>
#include <linux/spinlock.h>
#include <linux/types.h>
#include <linux/wait.h>
#include "gpio_request_mgr.h"

/* The records one watch holds before it drops what does not fit. */
#define GPIO_CLAIM_WATCH_RECORDS	256
/* The longest line a record reads as. */
#define GPIO_CLAIM_EVENT_LINE_MAX	512

/**
 * struct GpioClaimWatch - the queue of changes of one open events file
 * @subscriber: how the record store hands it the changes
 * @lock: protects @queue, @lostFrom and @lost; taken under the registry
 *	lock when a change is queued
 * @queue: the records not read yet, oldest first
 * @lostFrom: the first record dropped since the queue was last full
 * @lost: how many were dropped; a lost record takes their place once
 *	there is room for it
 * @wait: readers and pollers waiting for a record
 * @readLock: one reader at a time takes records off the queue
 * @line: the line being read, formatted
 */
struct GpioClaimWatch {
	struct GpioClaimSubscriber subscriber;
	spinlock_t lock;
	DECLARE_KFIFO_PTR(queue, struct GpioClaimEvent);
	u64 lostFrom;
	u32 lost;
	wait_queue_head_t wait;
	struct mutex readLock;
	char line[GPIO_CLAIM_EVENT_LINE_MAX];
};

struct GpioClaimWatch *GpioClaimWatch_open(void);
void GpioClaimWatch_close(struct GpioClaimWatch *watch);
bool GpioClaimWatch_ready(struct GpioClaimWatch *watch);
ssize_t GpioClaimWatch_read(struct GpioClaimWatch *watch, char __user *buf,
			    size_t count);

#endif /* QK_GPIO_CLAIM_EVENTS_H */
