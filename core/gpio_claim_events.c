// SPDX-License-Identifier: GPL-2.0
/*
 * The events of the claims, for the readers of the events file.
 *
 * The change feed numbers every change with one module-wide count and
 * hands it here: a claim made, a claim cancelled (held while an operation
 * still holds it, which releases it later), released, cleared, or
 * forgotten by QkGpioApi_init(). While a reader is open, the last
 * GPIO_CLAIM_EVENTS_KEPT changes are kept in one ring, whatever the number
 * of readers: a change costs one record, copied under the registry lock,
 * and one wake-up, made once that lock is dropped, so that no number of
 * waiters (any user may add thousands) lengthens a section with
 * interrupts masked. A watch starts
 * with a present record per claim standing, oldest first, then a synced
 * record, both its own; then it reads the ring from the change after
 * synced on. A reader that falls so far behind that the ring no longer
 * has its next change gets one lost record that says which changes it
 * missed, and goes on with the oldest kept. Nothing else is ever lost, and
 * a reader that does not read stops nobody but itself.
 *
 * Records read as lines of key=value fields:
 *
 *   seq=6 event=claimed handle=0x2 pin=GPIO2_7 bank_pin=GPIO2_A7 owner=led
 *   kind=0 process=qkgpio tgid=80 pid=80 mask=0x0 held=0
 *   time=1700000001.000000001
 *
 * (one line), the claim's fields as the listing gives them, but ended;
 * synced and lost records carry no claim: "seq=5 event=synced", "seq=10
 * event=lost count=4". As in the listing, the ids are given as the PID
 * namespace of the proc mount the file was opened through sees them, 0
 * for a task outside it. So the ring keeps references to the requesting
 * tasks' pids, and a reader translates them as it takes a record.
 */
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/lockdep.h>
#include <linux/math64.h>
#include <linux/mm.h>
#include <linux/mutex.h>
#include <linux/pid.h>
#include <linux/poll.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/time64.h>
#include <linux/uaccess.h>
#include <linux/wait.h>
#include "gpio_claim.h"
#include "gpio_claim_feed.h"
#include "gpio_claim_events.h"
#include "gpio_claim_list.h"

static const char *const GpioClaimEvents_names[] = {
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
 * The ring lock. Protects the ring, the number of its newest change, the
 * count of readers and each watch's place (presentRead and next). Taken
 * under the registry lock when a change comes, with interrupts masked: a
 * raw spinlock, as that one is, held only to copy a record or compare
 * numbers. Nothing under it sleeps, allocates, takes a spinlock_t or
 * wakes a wait queue.
 */
static DEFINE_RAW_SPINLOCK(GpioClaimEvents_lock);
/* Change N, while kept, is at N % GPIO_CLAIM_EVENTS_KEPT. */
static struct GpioClaimEvent GpioClaimEvents_ring[GPIO_CLAIM_EVENTS_KEPT];
/* The newest change kept: every change from an open reader's start on. */
static u64 GpioClaimEvents_newest;
static unsigned int GpioClaimEvents_readers;
/*
 * The pid references that the ring let go of, for the flush after the
 * change to put: put_pid() may free, which must not happen under a raw
 * spinlock on PREEMPT_RT. Every change and its flush come under the claims
 * lock, and one section changes no more claims than there are lines, so
 * that room for two references per kept change is never short.
 */
static struct pid *GpioClaimEvents_stale[2 * GPIO_CLAIM_EVENTS_KEPT];
static unsigned int GpioClaimEvents_staleCount;

/* The references put per section of the ring lock. */
#define GPIO_CLAIM_EVENTS_PUT_BATCH	16

/* Under the ring lock: leaves a reference for the next flush to put. */
static void GpioClaimEvents_letGo(struct pid *ref)
{
	lockdep_assert_held(&GpioClaimEvents_lock);

	if (!ref)
		return;
	/* Never short, as said above; a reference kept is only memory. */
	if (WARN_ON_ONCE(GpioClaimEvents_staleCount ==
			 ARRAY_SIZE(GpioClaimEvents_stale)))
		return;
	GpioClaimEvents_stale[GpioClaimEvents_staleCount++] = ref;
}

/* Under the ring lock: a kept change's references go to the stale ones. */
static void GpioClaimEvents_letGoClaim(struct GpioClaim *claim)
{
	GpioClaimEvents_letGo(claim->tgidRef);
	GpioClaimEvents_letGo(claim->pidRef);
	claim->tgidRef = NULL;
	claim->pidRef = NULL;
}

/*
 * Puts the references the ring let go of, a batch per section of the ring
 * lock; with @emptyRing, also those of the kept changes, for as long as no
 * reader is open, who could still read them. May sleep.
 */
static void GpioClaimEvents_putStale(bool emptyRing)
{
	struct pid *batch[GPIO_CLAIM_EVENTS_PUT_BATCH];
	unsigned int slot = 0;
	unsigned long flags;
	unsigned int count, i;

	do {
		raw_spin_lock_irqsave(&GpioClaimEvents_lock, flags);
		if (emptyRing && !GpioClaimEvents_readers) {
			for (; slot < GPIO_CLAIM_EVENTS_KEPT &&
			       GpioClaimEvents_staleCount + 2 <=
				       GPIO_CLAIM_EVENTS_PUT_BATCH;
			     slot++)
				GpioClaimEvents_letGoClaim(
					&GpioClaimEvents_ring[slot].claim);
		}
		for (count = 0; count < ARRAY_SIZE(batch) &&
				GpioClaimEvents_staleCount;
		     count++)
			batch[count] =
				GpioClaimEvents_stale[--GpioClaimEvents_staleCount];
		raw_spin_unlock_irqrestore(&GpioClaimEvents_lock, flags);
		for (i = 0; i < count; i++)
			put_pid(batch[i]);
	} while (count);
}
/* Readers and pollers waiting for a change. */
static DECLARE_WAIT_QUEUE_HEAD(GpioClaimEvents_wait);

/*
 * Keeps a change while a reader is open, with references of its own to the
 * requesting task's pids; the record store calls it under the registry
 * lock, while the record stands.
 */
static void GpioClaimEvents_keep(struct GpioClaimSubscriber __always_unused *keeper,
				 const struct GpioClaimEvent *event)
{
	struct GpioClaimEvent *kept;
	unsigned long flags;

	raw_spin_lock_irqsave(&GpioClaimEvents_lock, flags);
	if (GpioClaimEvents_readers) {
		kept = &GpioClaimEvents_ring[event->seq %
					     GPIO_CLAIM_EVENTS_KEPT];
		GpioClaimEvents_letGoClaim(&kept->claim);
		*kept = *event;
		get_pid(kept->claim.tgidRef);
		get_pid(kept->claim.pidRef);
		GpioClaimEvents_newest = event->seq;
	}
	raw_spin_unlock_irqrestore(&GpioClaimEvents_lock, flags);
}

/*
 * Puts the references that the changes kept let go of and wakes the
 * readers for them; the record store calls it once the registry lock is
 * dropped. The wait queue wakes its waiters a few dozen at a time, with
 * interrupts masked only for each few.
 */
static void GpioClaimEvents_wake(struct GpioClaimSubscriber __always_unused *keeper)
{
	GpioClaimEvents_putStale(false);
	if (wq_has_sleeper(&GpioClaimEvents_wait))
		wake_up_interruptible_poll(&GpioClaimEvents_wait,
					   EPOLLIN | EPOLLRDNORM);
}

static struct GpioClaimSubscriber GpioClaimEvents_keeper = {
	.notify = GpioClaimEvents_keep,
	.flush = GpioClaimEvents_wake,
};

/**
 * GpioClaimEvents_init() - start taking the changes, at load
 */
void GpioClaimEvents_init(void)
{
	GpioClaimFeed_connect(&GpioClaimEvents_keeper);
}

/**
 * GpioClaimEvents_exit() - take no more changes, at unload
 *
 * No watch may be open. Puts the references the ring still holds. May
 * sleep.
 */
void GpioClaimEvents_exit(void)
{
	GpioClaimFeed_disconnect();
	GpioClaimEvents_putStale(true);
}

/**
 * GpioClaimEvents_waitQueue() - where readers wait for a change
 *
 * Return: the wait queue that every change kept wakes.
 */
wait_queue_head_t *GpioClaimEvents_waitQueue(void)
{
	return &GpioClaimEvents_wait;
}

/**
 * GpioClaimEvents_open() - start reading the events
 * @pWatch: receives the watch
 * @ns: the reader's PID namespace: the records give the ids as it sees
 *	them, 0 for a task outside it; it must outlive the watch
 *
 * The watch starts with the claims as they stand, then every change after
 * them. Its memory, sized to the claims standing, is charged to the
 * caller. Waits for the claims lock, unless the caller is killed. May
 * sleep.
 *
 * Return: 0; -ENOMEM if no memory was left; -EINTR if the caller was
 * killed while it waited.
 */
int GpioClaimEvents_open(struct GpioClaimWatch **pWatch,
			 struct pid_namespace *ns)
{
	struct GpioClaimWatch *watch;
	unsigned long flags;
	int res;

	watch = kzalloc(sizeof(*watch), GFP_KERNEL_ACCOUNT);
	if (!watch)
		return -ENOMEM;
	mutex_init(&watch->readLock);
	watch->ns = ns;

	/* Counted first: the changes after the claims collected are kept. */
	raw_spin_lock_irqsave(&GpioClaimEvents_lock, flags);
	GpioClaimEvents_readers++;
	raw_spin_unlock_irqrestore(&GpioClaimEvents_lock, flags);

	res = GpioClaim_collect(&watch->standing, ns);
	if (res) {
		GpioClaimEvents_close(watch);
		return res;
	}
	/* The last record is the synced one: the changes go on after it. */
	watch->next = watch->standing.records[watch->standing.count - 1].seq + 1;
	*pWatch = watch;
	return 0;
}

/**
 * GpioClaimEvents_close() - stop reading and free the watch
 * @watch: the watch; nobody may read it any more
 *
 * The last reader to close puts the ring's references, so that no exited
 * task's pid or PID namespace stays for a reader that may never come. May
 * sleep.
 */
void GpioClaimEvents_close(struct GpioClaimWatch *watch)
{
	unsigned long flags;
	bool last;

	raw_spin_lock_irqsave(&GpioClaimEvents_lock, flags);
	last = !--GpioClaimEvents_readers;
	raw_spin_unlock_irqrestore(&GpioClaimEvents_lock, flags);
	if (last)
		GpioClaimEvents_putStale(true);

	kvfree(watch->standing.records);
	mutex_destroy(&watch->readLock);
	kfree(watch);
}

/**
 * GpioClaimEvents_ready() - tell whether a record waits to be read
 * @watch: the watch
 *
 * Does not sleep.
 *
 * Return: true if a read would find a record.
 */
bool GpioClaimEvents_ready(struct GpioClaimWatch *watch)
{
	unsigned long flags;
	bool ready;

	raw_spin_lock_irqsave(&GpioClaimEvents_lock, flags);
	ready = watch->presentRead < watch->standing.count ||
		watch->next <= GpioClaimEvents_newest;
	raw_spin_unlock_irqrestore(&GpioClaimEvents_lock, flags);
	return ready;
}

static size_t GpioClaimEvents_format(char *line,
				     const struct GpioClaimEvent *event)
{
	size_t len;
	u32 nsec;
	u64 sec;

	len = scnprintf(line, GPIO_CLAIM_EVENT_LINE_MAX, "seq=%llu event=%s",
			event->seq, GpioClaimEvents_names[event->kind]);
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
 * The watch's next record: its own while it has any, then the ring's, with
 * the ids as the watch's namespace sees them; a lost record when the ring
 * no longer has the next change. NULL when there is none yet.
 */
static const struct GpioClaimEvent *
GpioClaimEvents_peek(struct GpioClaimWatch *watch, struct GpioClaimEvent *event)
{
	unsigned long flags;
	u64 oldest;

	lockdep_assert_held(&watch->readLock);

	if (watch->presentRead < watch->standing.count)
		return &watch->standing.records[watch->presentRead];

	raw_spin_lock_irqsave(&GpioClaimEvents_lock, flags);
	if (watch->next > GpioClaimEvents_newest) {
		event = NULL;
	} else if (GpioClaimEvents_newest - watch->next >=
		   GPIO_CLAIM_EVENTS_KEPT) {
		oldest = GpioClaimEvents_newest - GPIO_CLAIM_EVENTS_KEPT + 1;
		event->seq = watch->next;
		event->count = oldest - watch->next;
		event->kind = GPIO_CLAIM_LOST;
	} else {
		*event = GpioClaimEvents_ring[watch->next %
					      GPIO_CLAIM_EVENTS_KEPT];
		GpioClaimList_translateIds(&event->claim, watch->ns);
	}
	raw_spin_unlock_irqrestore(&GpioClaimEvents_lock, flags);
	return event;
}

/*
 * Moves the watch past the record that GpioClaimEvents_peek() gave. The
 * place is written under the ring lock, which GpioClaimEvents_ready()
 * reads it under: @next is a u64, which a 32-bit processor may not load
 * in one piece.
 */
static void GpioClaimEvents_skip(struct GpioClaimWatch *watch,
				 const struct GpioClaimEvent *event)
{
	struct GpioClaimEvent *done = NULL;
	unsigned long flags;

	lockdep_assert_held(&watch->readLock);

	raw_spin_lock_irqsave(&GpioClaimEvents_lock, flags);
	if (watch->presentRead < watch->standing.count) {
		if (++watch->presentRead == watch->standing.count) {
			done = watch->standing.records;
			watch->standing.records = NULL;
		}
	} else {
		watch->next = event->kind == GPIO_CLAIM_LOST ?
				      event->seq + event->count :
				      event->seq + 1;
	}
	raw_spin_unlock_irqrestore(&GpioClaimEvents_lock, flags);
	kvfree(done);
}

/*
 * Copies as many whole lines as fit, without waiting for records: the
 * bytes copied, or -EAGAIN when no record was there.
 */
static ssize_t GpioClaimEvents_take(struct GpioClaimWatch *watch,
				    char __user *buf, size_t count)
{
	const struct GpioClaimEvent *record;
	struct GpioClaimEvent event;
	ssize_t copied = 0;
	size_t len;

	/* Another reader of the file may be stuck in a fault on its buffer. */
	if (mutex_lock_interruptible(&watch->readLock))
		return -ERESTARTSYS;
	while ((record = GpioClaimEvents_peek(watch, &event))) {
		len = GpioClaimEvents_format(watch->line, record);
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
		GpioClaimEvents_skip(watch, record);
		copied += len;
	}
	mutex_unlock(&watch->readLock);

	return copied ? copied : -EAGAIN;
}

/**
 * GpioClaimEvents_read() - read whole lines of the watch's records
 * @watch: the watch
 * @buf: the reader's buffer, in user memory
 * @count: its size
 * @nonBlocking: return at once when no record is there
 *
 * Copies as many whole lines as fit. A record whose line cannot be copied
 * is read again next time. Unless @nonBlocking, waits for a record until
 * one comes or the caller gets a signal. May sleep.
 *
 * Return: the bytes copied, 0 at once if @count is 0; -EAGAIN if no
 * record was there and @nonBlocking; -ERESTARTSYS if a signal came while
 * the caller waited; -EINVAL if @count cannot hold the next line; -EFAULT
 * if @buf cannot be written.
 */
ssize_t GpioClaimEvents_read(struct GpioClaimWatch *watch, char __user *buf,
			     size_t count, bool nonBlocking)
{
	ssize_t res;

	if (!count)
		return 0;
	for (;;) {
		res = GpioClaimEvents_take(watch, buf, count);
		if (res != -EAGAIN || nonBlocking)
			return res;
		if (wait_event_interruptible(GpioClaimEvents_wait,
					     GpioClaimEvents_ready(watch)))
			return -ERESTARTSYS;
	}
}
