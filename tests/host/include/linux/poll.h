/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: poll's event bits, and the table a poller waits on. */
#ifndef QKSIM_LINUX_POLL_H
#define QKSIM_LINUX_POLL_H

#include <linux/fs.h>
#include <linux/wait.h>

#define EPOLLIN		0x00000001
#define EPOLLHUP	0x00000010
#define EPOLLRDNORM	0x00000040

/* A poller's table: the queues it would wait on, counted. */
typedef struct poll_table_struct {
	unsigned int queues;
} poll_table;

static inline void poll_wait(struct file *file, wait_queue_head_t *wq,
			     poll_table *table)
{
	(void)file;
	(void)wq;
	if (table)
		table->queues++;
}

#endif /* QKSIM_LINUX_POLL_H */
