// SPDX-License-Identifier: GPL-2.0
/*
 * Watches of the claims: the queue of changes of one open events file.
 *
 * The registry numbers every change with one module-wide count and queues
 * it to every watch: a claim made, a claim cancelled (held while an
 * operation still holds it, which releases it later), released, cleared,
 * or forgotten by QkGpioApi_init(). A watch starts with a present record
 * per claim standing, oldest first, then a synced record.
 *
 * A queue holds GPIO_CLAIM_WATCH_RECORDS records; what does not fit is
 * dropped and counted, and a lost record takes the place of the records
 * dropped in a row, so a reader can tell exactly what it missed. Nothing
 * else is ever dropped, and a reader that does not read stops nobody but
 * itself.
 *
 * Records read as lines of key=value fields:
 *
 *   seq=6 event=claimed handle=0x2 pin=GPIO2_7 bank_pin=GPIO2_A7 owner=led
 *   kind=0 process=qkgpio tgid=80 pid=80 mask=0x0 held=0
 *   time=1700000001.000000001
 *
 * (one line), the claim's fields as the listing gives them, but ended;
 * synced and lost records carry no claim: "seq=5 event=synced", "seq=10
 * event=lost count=4".
 */
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/kfifo.h>
#include <linux/lockdep.h>
#include <linux/math64.h>
#include <linux/mutex.h>
#include <linux/poll.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/time64.h>
#include <linux/uaccess.h>
#include <linux/wait.h>
#include "gpio_claim.h"
#include "gpio_claim_events.h"
#include "gpio_claim_list.h"

static const char *const GpioClaimEvent_names[] = {
	[GPIO_CLAIM_PRESENT] = "present",
	[GPIO_CLAIM_SYNCED] = "synced",
	[GPIO_CLAIM_CLAIMED] = "claimed",
	[GPIO_CLAIM_CANCELLED] = "cancelled",
	[GPIO_CLAIM_RELEASED] = "released",
	[GPIO_CLAIM_CLEARED] = "cleared",
	[GPIO_CLAIM_FORGOTTEN] = "forgotten",
	[GPIO_CLAIM_LOST] = "lost",
};

/*
 * Queues a change, or counts it lost. The record store calls it, under the
 * registry lock.
 */
static void GpioClaimWatch_queue(struct GpioClaimSubscriber *subscriber,
				 const struct GpioClaimEvent *event)
{
	struct GpioClaimWatch *watch =
		container_of(subscriber, struct GpioClaimWatch, subscriber);
	struct GpioClaimEvent lost = { .kind = GPIO_CLAIM_LOST };
	unsigned long flags;

	spin_lock_irqsave(&watch->lock, flags);
	if (watch->lost) {
		/* The lost record comes first: room for both, or neither. */
		if (kfifo_avail(&watch->queue) < 2) {
			watch->lost++;
			goto out_unlock;
		}
		lost.seq = watch->lostFrom;
		lost.count = watch->lost;
		kfifo_put(&watch->queue, lost);
		watch->lost = 0;
	} else if (kfifo_is_full(&watch->queue)) {
		watch->lostFrom = event->seq;
		watch->lost = 1;
		goto out_unlock;
	}
	kfifo_put(&watch->queue, *event);
	wake_up_interruptible_poll(&watch->wait, EPOLLIN | EPOLLRDNORM);
out_unlock:
	spin_unlock_irqrestore(&watch->lock, flags);
}

/**
 * GpioClaimWatch_open() - start watching the claims
 *
 * The memory is charged to the caller. May sleep.
 *
 * Return: the watch, its queue starting with the claims as they stand, or
 * NULL if no memory was left.
 */
struct GpioClaimWatch *GpioClaimWatch_open(void)
{
	struct GpioClaimWatch *watch;

	watch = kzalloc(sizeof(*watch), GFP_KERNEL_ACCOUNT);
	if (!watch)
		return NULL;
	if (kfifo_alloc(&watch->queue, GPIO_CLAIM_WATCH_RECORDS,
			GFP_KERNEL_ACCOUNT)) {
		kfree(watch);
		return NULL;
	}
	spin_lock_init(&watch->lock);
	init_waitqueue_head(&watch->wait);
	mutex_init(&watch->readLock);
	watch->subscriber.notify = GpioClaimWatch_queue;

	GpioClaim_subscribe(&watch->subscriber);
	return watch;
}

/**
 * GpioClaimWatch_close() - stop watching and free the watch
 * @watch: the watch; nobody may read it any more
 */
void GpioClaimWatch_close(struct GpioClaimWatch *watch)
{
	GpioRequestMgr_unsubscribe(&watch->subscriber);
	kfifo_free(&watch->queue);
	mutex_destroy(&watch->readLock);
	kfree(watch);
}

/**
 * GpioClaimWatch_ready() - tell whether a record waits to be read
 * @watch: the watch
 *
 * Return: true if a read would find a record.
 */
bool GpioClaimWatch_ready(struct GpioClaimWatch *watch)
{
	unsigned long flags;
	bool ready;

	spin_lock_irqsave(&watch->lock, flags);
	ready = !kfifo_is_empty(&watch->queue) || watch->lost;
	spin_unlock_irqrestore(&watch->lock, flags);
	return ready;
}

static size_t GpioClaimEvent_format(char *line,
				    const struct GpioClaimEvent *event)
{
	size_t len;
	u32 nsec;
	u64 sec;

	len = scnprintf(line, GPIO_CLAIM_EVENT_LINE_MAX, "seq=%llu event=%s",
			event->seq, GpioClaimEvent_names[event->kind]);
	switch (event->kind) {
	case GPIO_CLAIM_SYNCED:
		break;
	case GPIO_CLAIM_LOST:
		len += scnprintf(line + len, GPIO_CLAIM_EVENT_LINE_MAX - len,
				 " count=%u", event->count);
		break;
	default:
		len += scnprintf(line + len, GPIO_CLAIM_EVENT_LINE_MAX - len,
				 " ");
		len += GpioClaimList_formatClaim(line + len,
						 GPIO_CLAIM_EVENT_LINE_MAX - len,
						 &event->claim);
		sec = div_u64_rem(event->time, NSEC_PER_SEC, &nsec);
		len += scnprintf(line + len, GPIO_CLAIM_EVENT_LINE_MAX - len,
				 " held=%d time=%llu.%09u", event->held, sec,
				 nsec);
		break;
	}
	len += scnprintf(line + len, GPIO_CLAIM_EVENT_LINE_MAX - len, "\n");
	return len;
}

/*
 * The oldest record, formatted into @watch->line; a lost count with no
 * record left to follow it becomes a lost record now.
 */
static size_t GpioClaimWatch_peek(struct GpioClaimWatch *watch)
{
	struct GpioClaimEvent event = { .kind = GPIO_CLAIM_LOST };
	unsigned long flags;
	bool found;

	spin_lock_irqsave(&watch->lock, flags);
	if (kfifo_is_empty(&watch->queue) && watch->lost) {
		event.seq = watch->lostFrom;
		event.count = watch->lost;
		kfifo_put(&watch->queue, event);
		watch->lost = 0;
	}
	found = kfifo_peek(&watch->queue, &event);
	spin_unlock_irqrestore(&watch->lock, flags);

	return found ? GpioClaimEvent_format(watch->line, &event) : 0;
}

static void GpioClaimWatch_skip(struct GpioClaimWatch *watch)
{
	unsigned long flags;

	spin_lock_irqsave(&watch->lock, flags);
	kfifo_skip(&watch->queue);
	spin_unlock_irqrestore(&watch->lock, flags);
}

/**
 * GpioClaimWatch_read() - take whole lines off a watch's queue
 * @watch: the watch
 * @buf: the reader's buffer, in user memory
 * @count: its size
 *
 * Copies as many whole lines as fit. A record whose line cannot be copied
 * stays queued. Does not wait for records. May sleep.
 *
 * Return: the bytes copied; -EAGAIN if no record was queued; -EINVAL if
 * @count cannot hold the next line; -EFAULT if @buf cannot be written.
 */
ssize_t GpioClaimWatch_read(struct GpioClaimWatch *watch, char __user *buf,
			    size_t count)
{
	ssize_t copied = 0;
	size_t len;

	mutex_lock(&watch->readLock);
	while ((len = GpioClaimWatch_peek(watch))) {
		if (len > count - copied) {
			if (!copied)
				copied = -EINVAL;
			break;
		}
		if (copy_to_user(buf + copied, watch->line, len)) {
			if (!copied)
				copied = -EFAULT;
			break;
		}
		GpioClaimWatch_skip(watch);
		copied += len;
	}
	mutex_unlock(&watch->readLock);

	return copied ? copied : -EAGAIN;
}
