/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The events of the claims: the changes the record store hands over, kept
 * in one ring for the readers of the events file, each of which reads
 * them through a watch, from its own place on.
 */
#ifndef QK_GPIO_CLAIM_EVENTS_H
#define QK_GPIO_CLAIM_EVENTS_H

#include <linux/mutex.h>
#include <linux/types.h>
#include <linux/wait.h>
#include "gpio_claim.h"

struct pid_namespace;

/* The changes kept for the readers: a reader this far behind loses some. */
#define GPIO_CLAIM_EVENTS_KEPT		512
/* The longest line a record reads as. */
#define GPIO_CLAIM_EVENT_LINE_MAX	512

/**
 * struct GpioClaimWatch - one reader of the events, an open events file
 * @standing: the claims standing at open, then the synced record; its
 *	records are freed (NULL) once all are read
 * @presentRead: the records of @standing read so far
 * @next: the number of the next change to read
 * @readLock: one reader at a time reads the watch
 * @line: the line being read, formatted
 * @ns: the reader's PID namespace, which the records give the ids in
 *
 * @standing's count is written at open only, before anyone reads the
 * watch. @presentRead and @next, the watch's place, are
 * written under both @readLock and the ring lock and read under either.
 * @ns is written at open only. The rest is protected by @readLock.
 */
struct GpioClaimWatch {
	struct GpioClaimStanding standing;
	unsigned int presentRead;
	u64 next;
	struct mutex readLock;
	char line[GPIO_CLAIM_EVENT_LINE_MAX];
	struct pid_namespace *ns;
};

void GpioClaimEvents_init(void);
void GpioClaimEvents_exit(void);
wait_queue_head_t *GpioClaimEvents_waitQueue(void);

int GpioClaimEvents_open(struct GpioClaimWatch **pWatch,
			 struct pid_namespace *ns);
void GpioClaimEvents_close(struct GpioClaimWatch *watch);
bool GpioClaimEvents_ready(struct GpioClaimWatch *watch);
ssize_t GpioClaimEvents_read(struct GpioClaimWatch *watch, char __user *buf,
			     size_t count, bool nonBlocking);

#endif /* QK_GPIO_CLAIM_EVENTS_H */
