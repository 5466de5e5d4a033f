// SPDX-License-Identifier: GPL-2.0
/*
 * Edge watches on a claimed input line. A watch is an anonymous file with
 * a queue of its own, of the size its opener asked: when the queue is
 * full the oldest record goes, and the watch's sequence numbers, which
 * count every record queued, skip exactly the records lost. A loss costs
 * no record of its own, so a reader that falls behind still gets the
 * newest edges and learns how many it missed from the first gap.
 *
 * The line's interrupt is requested when the first watch of a claim
 * opens and freed when the last one closes or the claim ends. Where the
 * controller does not sleep and the kernel is not PREEMPT_RT, the hard
 * handler stamps the edge, reads the level and queues the records itself:
 * no thread is woken between an edge and its reader. A controller that
 * sleeps has nested threaded interrupts (no hard handler runs) and reads
 * its level with the _cansleep calls, so its thread does all of it. On
 * PREEMPT_RT the hard handler still runs in hard interrupt context
 * (IRQF_ONESHOT keeps it out of a forced thread): there it only stamps the
 * edge, without a lock, and the thread does the rest. A software
 * debounce reads the level again once the period has passed and reports
 * only a level that held, from a delayed work item.
 *
 * A watch ends when its claim ends, whoever ends it: the claim's retire
 * frees the interrupt (free_irq() waits for a running handler) before the
 * line goes back to the GPIO library, and each of its watches gets a last
 * record that says so, then end of file.
 *
 * Rules on a watched line: it stays an input. DIRECTION_SET to output is
 * refused with one log line; a write and the amplifier's train are
 * refused by their own check of the direction, as on any input.
 */
#include <linux/anon_inodes.h>
#include <linux/atomic.h>
#include <linux/errno.h>
#include <linux/fs.h>
#include <linux/gpio.h>
#include <linux/gpio/consumer.h>
#include <linux/interrupt.h>
#include <linux/jiffies.h>
#include <linux/kernel.h>
#include <linux/list.h>
#include <linux/lockdep.h>
#include <linux/module.h>
#include <linux/mutex.h>
#include <linux/overflow.h>
#include <linux/pinctrl/pinconf-generic.h>
#include <linux/poll.h>
#include <linux/printk.h>
#include <linux/refcount.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/timekeeping.h>
#include <linux/uaccess.h>
#include <linux/wait.h>
#include <linux/workqueue.h>
#include "gpio_claim.h"
#include "gpio_pin.h"
#include "gpio_request_mgr.h"
#include "gpio_watch.h"

#define QK_GPIO_WATCH_IRQ_NAME	"QkGpio-watch"
/* The records a read takes under one hold of the watch's lock. */
#define QK_GPIO_WATCH_READ_BATCH	8

/**
 * struct GpioWatchLine - the watched state of one of the board's lines
 * @node: the claim whose watches stand on the line, NULL when none does
 * @desc: the line's descriptor, kept from @node
 * @irq: the line's interrupt, requested while @node is set
 * @count: the watches standing on the line
 * @debounceUs: the period that every watch of the line asked for
 * @debounce: QK_GPIO_DEBOUNCE_*, how @debounceUs is kept
 * @canSleep: the line's controller may sleep
 * @direct: the hard handler queues the records itself
 * @users: watches standing or being opened: a direction change to output
 *	is refused while it is not 0
 * @driving: direction changes to output under way: an open is refused
 *	while it is not 0
 * @lock: protects @watches, @lineSeqno and @level. On a @direct line the
 *	hard handler takes it, so everyone else masks interrupts to take it;
 *	on any other line (and on PREEMPT_RT, where it is a sleeping lock)
 *	the handlers take it from a thread or a work item, without masking
 *	interrupts, and it has a lock class of its own
 * @watches: the line's watches, through their @link
 * @lineSeqno: the edges seen on the line while it was watched
 * @level: the level last reported, for the software debounce
 * @stampNs: the time the hard handler took, for the thread; 0 when none
 *	waits. Written and taken without a lock: the hard handler runs in
 *	hard interrupt context even on PREEMPT_RT (IRQF_ONESHOT keeps it
 *	from being forced into a thread), where it may take no spinlock_t
 * @debounceWork: the software debounce's sample of the level
 * @stopping: set under GpioWatch_lock before the interrupt of a
 *	controller that sleeps is freed: a thread handler that starts then
 *	reads nothing
 * @inThread: thread handlers of a controller that sleeps under way
 * @threadsDone: where the interrupt's freeing waits for @inThread to be 0
 *
 * @node, @desc, @irq, @count, @debounceUs, @debounce, @canSleep and
 * @direct are written under GpioWatch_lock while the interrupt is not
 * requested, and only read by the handlers.
 */
struct GpioWatchLine {
	struct GpioRequestNode *node;
	struct gpio_desc *desc;
	int irq;
	unsigned int count;
	u32 debounceUs;
	u32 debounce;
	bool canSleep;
	bool direct;
	atomic_t users;
	atomic_t driving;
	spinlock_t lock;
	struct list_head watches;
	u32 lineSeqno;
	int level;
	atomic64_t stampNs;
	struct delayed_work debounceWork;
	bool stopping;
	atomic_t inThread;
	wait_queue_head_t threadsDone;
};

/**
 * struct GpioWatch - one open watch
 * @link: position among its line's watches, under the line's lock
 * @line: the line watched; NULL once the watch ended; under GpioWatch_lock
 * @refs: one for the open file, one while on the line, and one for each
 *	hard handler that queued a record and has still to wake the readers
 * @direct: the watch's line is direct: its records may come from the hard
 *	handler. Set before the watch goes on its line, from the line's
 *	@direct, which stays as it is while a watch stands on the line
 * @lock: on a @direct watch, protects the queue, @seqno and @ended; taken
 *	from the hard interrupt handler, so everywhere else with interrupts
 *	masked. A reader waits on @wait with it held, and @wait's own lock
 *	nests in it
 * @wait: readers and pollers waiting for a record. On a watch that is not
 *	@direct, whose records come from threads and process context only,
 *	its own lock protects the queue, @seqno and @ended instead of @lock,
 *	taken without masking interrupts (a lock class of its own): a record
 *	is queued and its reader woken in one section, and the reader waits
 *	with it held, as on any wait queue
 * @handle: the claim's handle
 * @flags: QK_GPIO_WATCH_* as asked
 * @seqno: the records queued so far
 * @head: the oldest record queued
 * @queued: the records queued
 * @size: the queue's room
 * @ended: the claim ended; its last record is queued
 * @ring: the queue
 */
struct GpioWatch {
	struct list_head link;
	struct GpioWatchLine *line;
	refcount_t refs;
	bool direct;
	spinlock_t lock;
	wait_queue_head_t wait;
	u32 handle;
	u32 flags;
	u32 seqno;
	unsigned int head;
	unsigned int queued;
	unsigned int size;
	bool ended;
	struct GpioEdgeEvent ring[];
};

/*
 * The watches lock: serializes the opening and closing of watches and the
 * end of their claims, so the requesting and freeing of each line's
 * interrupt. Taken under the claims lock (by a retire), never the other
 * way round; the handlers do not take it.
 */
static DEFINE_MUTEX(GpioWatch_lock);

static struct GpioWatchLine GpioWatch_lines[QK_GPIO_LINE_COUNT];

/*
 * The lock classes of the locks that only threads and process context take
 * (those of lines and watches that are not direct): they are taken with
 * interrupts on, which the classes taken by the hard handler never are.
 */
static struct lock_class_key GpioWatch_threadedLineKey;
static struct lock_class_key GpioWatch_threadedWatchKey;

static void GpioWatch_endForgotten(struct work_struct *work);
static DECLARE_WORK(GpioWatch_forgetWork, GpioWatch_endForgotten);

static struct GpioWatchLine *GpioWatch_lineOf(const struct GpioRequestNode *node)
{
	return &GpioWatch_lines[GpioPin_line(node->claim.req.group,
					     node->claim.req.num)];
}

static void GpioWatch_put(struct GpioWatch *watch)
{
	if (refcount_dec_and_test(&watch->refs))
		kfree(watch);
}

/* The slot @n records past @head in a queue of @size. */
static unsigned int GpioWatch_slot(unsigned int head, unsigned int n,
				   unsigned int size)
{
	head += n;
	return head < size ? head : head - size;
}

/* The lock of the watch's queue: see struct GpioWatch's @direct. */
static spinlock_t *GpioWatch_queueLock(struct GpioWatch *watch)
{
	return watch->direct ? &watch->lock : &watch->wait.lock;
}

/*
 * Take and drop the lock of the watch's queue, masking interrupts only if
 * the hard handler takes it. Process context only. Macros, so that sparse
 * counts the lock in the caller, whether or not the kernel annotates it.
 */
#define GpioWatch_lockQueue(watch)				\
	do {							\
		if ((watch)->direct)				\
			spin_lock_irq(&(watch)->lock);		\
		else						\
			spin_lock(&(watch)->wait.lock);		\
	} while (0)

#define GpioWatch_unlockQueue(watch)				\
	do {							\
		if ((watch)->direct)				\
			spin_unlock_irq(&(watch)->lock);	\
		else						\
			spin_unlock(&(watch)->wait.lock);	\
	} while (0)

/*
 * Queues @event on @watch, whose queue's lock the caller holds, dropping
 * the oldest record if the queue is full; the record's seqno is the
 * watch's next. Indices wrap without a division, which ARMv7 does in
 * software.
 */
static void GpioWatch_queueLocked(struct GpioWatch *watch,
				  struct GpioEdgeEvent *event)
{
	lockdep_assert_held(GpioWatch_queueLock(watch));

	if (watch->queued == watch->size) {
		watch->head = GpioWatch_slot(watch->head, 1, watch->size);
		watch->queued--;
	}
	event->seqno = ++watch->seqno;
	watch->ring[GpioWatch_slot(watch->head, watch->queued,
				   watch->size)] = *event;
	watch->queued++;
}

/**
 * GpioWatch_reportDirect() - queue one edge for the watches of a direct line
 * @line: the line
 * @timestampNs: when the edge came
 * @level: the level after it: 1 for a rising edge, 0 for a falling one
 *
 * Counts the edge on the line and queues a record for each watch that
 * asked for its kind, then wakes their readers once no lock is held.
 * Called from the hard handler; does not sleep.
 */
static void GpioWatch_reportDirect(struct GpioWatchLine *line, u64 timestampNs,
				   int level)
{
	struct GpioWatch *woken[QK_GPIO_WATCHES_PER_CLAIM];
	struct GpioEdgeEvent event = {
		.timestamp_ns = timestampNs,
		.kind = level ? QK_GPIO_EVENT_RISING : QK_GPIO_EVENT_FALLING,
	};
	u32 want = level ? QK_GPIO_WATCH_RISING : QK_GPIO_WATCH_FALLING;
	struct GpioWatch *watch;
	unsigned int count = 0;
	unsigned int i;
	unsigned long flags;

	spin_lock_irqsave(&line->lock, flags);
	event.line_seqno = ++line->lineSeqno;
	list_for_each_entry(watch, &line->watches, link) {
		if (!(watch->flags & want) || count == ARRAY_SIZE(woken))
			continue;
		event.handle = watch->handle;
		spin_lock(&watch->lock);
		GpioWatch_queueLocked(watch, &event);
		spin_unlock(&watch->lock);
		refcount_inc(&watch->refs);
		woken[count++] = watch;
	}
	spin_unlock_irqrestore(&line->lock, flags);

	for (i = 0; i < count; i++) {
		wake_up_interruptible_poll(&woken[i]->wait,
					   EPOLLIN | EPOLLRDNORM);
		GpioWatch_put(woken[i]);
	}
}

/**
 * GpioWatch_report() - queue one edge for the watches of a line that is
 * not direct
 * @line: the line
 * @timestampNs: when the edge came
 * @level: the level after it: 1 for a rising edge, 0 for a falling one
 *
 * Counts the edge on the line and queues a record for each watch that
 * asked for its kind, waking its readers in the same section: no lock is
 * taken with interrupts masked, and a watch on the line's list cannot go.
 * Called from the thread or the debounce work; does not sleep.
 */
static void GpioWatch_report(struct GpioWatchLine *line, u64 timestampNs,
			     int level)
{
	struct GpioEdgeEvent event = {
		.timestamp_ns = timestampNs,
		.kind = level ? QK_GPIO_EVENT_RISING : QK_GPIO_EVENT_FALLING,
	};
	u32 want = level ? QK_GPIO_WATCH_RISING : QK_GPIO_WATCH_FALLING;
	struct GpioWatch *watch;

	spin_lock(&line->lock);
	event.line_seqno = ++line->lineSeqno;
	list_for_each_entry(watch, &line->watches, link) {
		if (!(watch->flags & want))
			continue;
		event.handle = watch->handle;
		spin_lock(&watch->wait.lock);
		GpioWatch_queueLocked(watch, &event);
		wake_up_locked_poll(&watch->wait, EPOLLIN | EPOLLRDNORM);
		spin_unlock(&watch->wait.lock);
	}
	spin_unlock(&line->lock);
}

static int GpioWatch_readLevel(const struct GpioWatchLine *line)
{
	if (line->canSleep)
		return gpiod_get_raw_value_cansleep(line->desc);
	return gpiod_get_raw_value(line->desc);
}

/*
 * The hard handler: stamps the edge. Where it may read the level, it
 * queues the records too; otherwise it leaves that to the thread.
 */
static irqreturn_t GpioWatch_hardIrq(int __always_unused irq, void *dev)
{
	struct GpioWatchLine *line = dev;
	u64 now = ktime_get_ns();
	int level;

	if (line->direct) {
		level = gpiod_get_raw_value(line->desc);
		if (level >= 0)
			GpioWatch_reportDirect(line, now, level);
		return IRQ_HANDLED;
	}
	atomic64_set(&line->stampNs, now);
	return IRQ_WAKE_THREAD;
}

/*
 * The thread: the whole edge on a controller whose interrupts are nested
 * (no hard handler ran: the time is taken here), else the rest of it.
 */
static void GpioWatch_thread(struct GpioWatchLine *line)
{
	u64 now = atomic64_xchg(&line->stampNs, 0);
	int level;

	if (!now)
		now = ktime_get_ns();

	if (line->debounce == QK_GPIO_DEBOUNCE_SOFTWARE) {
		mod_delayed_work(system_wq, &line->debounceWork,
				 usecs_to_jiffies(line->debounceUs));
		return;
	}
	level = GpioWatch_readLevel(line);
	if (level >= 0)
		GpioWatch_report(line, now, level);
}

/*
 * The thread handler. On a controller that sleeps it counts itself in
 * @inThread first: a nested handler runs with the interrupt marked in
 * progress, and free_irq() spins until that mark goes. Were it to spin
 * while this handler sleeps in the controller's read, on one processor
 * without preemption neither would ever run again, so the freeing first
 * sets @stopping and sleeps until no handler is under way (see
 * GpioWatch_stopLine()). Each side writes its own flag before it reads
 * the other's: a handler that misses @stopping is waited for, one that
 * sees it returns without sleeping.
 */
static irqreturn_t GpioWatch_threadIrq(int __always_unused irq, void *dev)
{
	struct GpioWatchLine *line = dev;

	if (!line->canSleep) {
		GpioWatch_thread(line);
		return IRQ_HANDLED;
	}
	atomic_inc(&line->inThread);
	smp_mb__after_atomic();
	if (!READ_ONCE(line->stopping))
		GpioWatch_thread(line);
	/*
	 * The decrement is a full barrier: either the freeing sees no
	 * handler under way, or this handler sees @stopping and wakes it.
	 */
	if (atomic_dec_and_test(&line->inThread) && READ_ONCE(line->stopping))
		wake_up(&line->threadsDone);
	return IRQ_HANDLED;
}

/*
 * The software debounce: the level is read once the period has passed
 * since the last edge, and reported only if it differs from the level
 * last reported, so a bounce that came back is no edge at all.
 */
static void GpioWatch_debounced(struct work_struct *work)
{
	struct GpioWatchLine *line = container_of(to_delayed_work(work),
						  struct GpioWatchLine,
						  debounceWork);
	int level = gpiod_get_raw_value_cansleep(line->desc);
	bool changed;

	if (level < 0)
		return;
	/* A line debounced in software is never direct. */
	spin_lock(&line->lock);
	changed = level != line->level;
	line->level = level;
	spin_unlock(&line->lock);
	if (changed)
		GpioWatch_report(line, ktime_get_ns(), level);
}

/*
 * Keeps @debounceUs on the line's interrupt: in the controller if it can,
 * else in software.
 */
static void GpioWatch_setDebounce(struct GpioWatchLine *line, u32 debounceUs)
{
	line->debounceUs = debounceUs;
	line->debounce = QK_GPIO_DEBOUNCE_NONE;
	if (!debounceUs)
		return;
	if (!gpiod_set_debounce(line->desc, debounceUs))
		line->debounce = QK_GPIO_DEBOUNCE_HARDWARE;
	else
		line->debounce = QK_GPIO_DEBOUNCE_SOFTWARE;
}

/**
 * GpioWatch_startLine() - make a line watched for a claim
 * @line: the line, with no watch
 * @node: the held claim
 * @irq: the line's interrupt
 * @debounceUs: the first watch's debounce period
 *
 * Return: 0, or request_threaded_irq()'s error; nothing stays changed then.
 */
static int GpioWatch_startLine(struct GpioWatchLine *line,
			       struct GpioRequestNode *node, int irq,
			       u32 debounceUs)
{
	int res;

	lockdep_assert_held(&GpioWatch_lock);

	spin_lock_init(&line->lock);
	INIT_LIST_HEAD(&line->watches);
	INIT_DELAYED_WORK(&line->debounceWork, GpioWatch_debounced);
	line->desc = node->desc;
	line->irq = irq;
	line->canSleep = node->canSleep;
	line->lineSeqno = 0;
	atomic64_set(&line->stampNs, 0);
	line->stopping = false;
	atomic_set(&line->inThread, 0);
	init_waitqueue_head(&line->threadsDone);
	GpioWatch_setDebounce(line, debounceUs);
	line->level = GpioWatch_readLevel(line);
	line->direct = !line->canSleep && !IS_ENABLED(CONFIG_PREEMPT_RT) &&
		       line->debounce != QK_GPIO_DEBOUNCE_SOFTWARE;
	if (!line->direct)
		lockdep_set_class(&line->lock, &GpioWatch_threadedLineKey);

	res = request_threaded_irq(irq, GpioWatch_hardIrq, GpioWatch_threadIrq,
				   IRQF_TRIGGER_RISING | IRQF_TRIGGER_FALLING |
				   IRQF_ONESHOT, QK_GPIO_WATCH_IRQ_NAME, line);
	if (res) {
		if (line->debounce == QK_GPIO_DEBOUNCE_HARDWARE)
			gpiod_set_debounce(line->desc, 0);
		return res;
	}
	line->node = node;
	line->count = 0;
	return 0;
}

/*
 * Frees the line's interrupt and stops its debounce: once this returns, no
 * handler runs for the line and none will. On a controller that sleeps the
 * thread handlers are let out first (GpioWatch_threadIrq()): the one under
 * way ends its read, and free_irq() then finds none sleeping.
 */
static void GpioWatch_stopLine(struct GpioWatchLine *line)
{
	lockdep_assert_held(&GpioWatch_lock);

	if (line->canSleep) {
		WRITE_ONCE(line->stopping, true);
		smp_mb();
		wait_event(line->threadsDone, !atomic_read(&line->inThread));
	}
	free_irq(line->irq, line);
	cancel_delayed_work_sync(&line->debounceWork);
	if (line->debounce == QK_GPIO_DEBOUNCE_HARDWARE)
		gpiod_set_debounce(line->desc, 0);
	line->node = NULL;
}

/* Takes @watch off its line, freeing the interrupt after the last one. */
static void GpioWatch_detach(struct GpioWatch *watch)
{
	struct GpioWatchLine *line = watch->line;
	unsigned long flags;

	lockdep_assert_held(&GpioWatch_lock);

	if (!line)
		return;
	spin_lock_irqsave(&line->lock, flags);
	list_del(&watch->link);
	spin_unlock_irqrestore(&line->lock, flags);
	watch->line = NULL;
	if (!--line->count)
		GpioWatch_stopLine(line);
	atomic_dec(&line->users);
	GpioWatch_put(watch);
}

/* Queues the last record of a watch whose claim ended, and wakes it. */
static void GpioWatch_end(struct GpioWatch *watch)
{
	struct GpioEdgeEvent event = {
		.timestamp_ns = ktime_get_ns(),
		.kind = QK_GPIO_EVENT_CLAIM_ENDED,
		.handle = watch->handle,
	};

	GpioWatch_lockQueue(watch);
	GpioWatch_queueLocked(watch, &event);
	watch->ended = true;
	GpioWatch_unlockQueue(watch);
	wake_up_interruptible_poll(&watch->wait,
				   EPOLLIN | EPOLLRDNORM | EPOLLHUP);
}

/* Ends every watch of a line: the interrupt first, then the records. */
static void GpioWatch_endLine(struct GpioWatchLine *line)
{
	struct GpioWatch *watch, *next;
	unsigned long flags;
	LIST_HEAD(ended);

	lockdep_assert_held(&GpioWatch_lock);

	GpioWatch_stopLine(line);
	spin_lock_irqsave(&line->lock, flags);
	list_splice_init(&line->watches, &ended);
	spin_unlock_irqrestore(&line->lock, flags);
	list_for_each_entry_safe(watch, next, &ended, link) {
		list_del(&watch->link);
		watch->line = NULL;
		GpioWatch_end(watch);
		atomic_dec(&line->users);
		GpioWatch_put(watch);
	}
	line->count = 0;
}

/**
 * GpioWatch_claimEnded() - end the watches of a claim being retired
 * @node: the claim, ended, whose line is still requested
 *
 * Frees the line's interrupt, waiting for a handler that runs, and gives
 * each watch its last record. The caller gives the line back only after
 * this returns. May sleep.
 */
void GpioWatch_claimEnded(struct GpioRequestNode *node)
{
	struct GpioWatchLine *line = GpioWatch_lineOf(node);

	mutex_lock(&GpioWatch_lock);
	if (line->node == node)
		GpioWatch_endLine(line);
	mutex_unlock(&GpioWatch_lock);
}

static void GpioWatch_endForgotten(struct work_struct __always_unused *work)
{
	unsigned int i;

	mutex_lock(&GpioWatch_lock);
	for (i = 0; i < ARRAY_SIZE(GpioWatch_lines); i++) {
		struct GpioWatchLine *line = &GpioWatch_lines[i];

		if (line->node && GpioRequestMgr_isEnded(line->node))
			GpioWatch_endLine(line);
	}
	mutex_unlock(&GpioWatch_lock);
}

/**
 * GpioWatch_forgetAll() - end the watches of the claims just forgotten
 *
 * QkGpioApi_init() forgets claims without giving their lines back, and
 * does not sleep: the watches of those claims end from a work item, which
 * frees their interrupts. The lines stay requested, so a handler that
 * still runs meanwhile finds them as they were. Does not sleep.
 */
void GpioWatch_forgetAll(void)
{
	schedule_work(&GpioWatch_forgetWork);
}

/**
 * GpioWatch_flushForgotten() - wait until the watches of forgotten claims
 * have ended
 *
 * May sleep.
 */
void GpioWatch_flushForgotten(void)
{
	flush_work(&GpioWatch_forgetWork);
}

/*
 * Takes up to @max of the oldest records into @events, under the watch's
 * lock. Return: how many.
 */
static unsigned int GpioWatch_takeLocked(struct GpioWatch *watch,
					 struct GpioEdgeEvent *events,
					 unsigned int max)
{
	unsigned int n = min(watch->queued, max);
	unsigned int i;

	lockdep_assert_held(GpioWatch_queueLock(watch));

	for (i = 0; i < n; i++) {
		events[i] = watch->ring[watch->head];
		watch->head = GpioWatch_slot(watch->head, 1, watch->size);
	}
	watch->queued -= n;
	return n;
}

/*
 * read(2): whole records only, as many as fit, waiting for the first
 * unless the file is non-blocking; 0 (end of file) once the claim's last
 * record has been read.
 *
 * The reader waits and takes its records under the lock of the watch's
 * queue, as the wait queue's own lock would be taken: a reader woken by
 * the hard handler masks interrupts once to take a batch of records, one
 * woken by a thread does not mask them; the batch is copied to user space
 * once the lock is dropped.
 */
static ssize_t GpioWatch_read(struct file *file, char __user *buf,
			      size_t count, loff_t __always_unused *off)
{
	struct GpioWatch *watch = file->private_data;
	struct GpioEdgeEvent batch[QK_GPIO_WATCH_READ_BATCH];
	const size_t size = sizeof(batch[0]);
	size_t done = 0;
	unsigned int n;
	unsigned long left;
	int res = 0;

	if (count < size)
		return -EINVAL;

	GpioWatch_lockQueue(watch);
	if (!watch->queued && !watch->ended) {
		if (file->f_flags & O_NONBLOCK)
			res = -EAGAIN;
		else if (watch->direct)
			res = wait_event_interruptible_lock_irq(watch->wait,
								watch->queued ||
								watch->ended,
								watch->lock);
		else
			res = wait_event_interruptible_locked(watch->wait,
							      watch->queued ||
							      watch->ended);
	}
	while (!res) {
		n = GpioWatch_takeLocked(watch, batch,
					 min_t(size_t, (count - done) / size,
					       ARRAY_SIZE(batch)));
		GpioWatch_unlockQueue(watch);
		if (!n)
			return done;
		/* Records that could not be copied are lost, as a read's are. */
		left = copy_to_user(buf + done, batch, n * size);
		done += (n * size - left) / size * size;
		if (left && !done)
			return -EFAULT;
		if (left || count - done < size)
			return done;
		GpioWatch_lockQueue(watch);
	}
	GpioWatch_unlockQueue(watch);
	return res;
}

static __poll_t GpioWatch_poll(struct file *file, poll_table *wait)
{
	struct GpioWatch *watch = file->private_data;
	__poll_t mask = 0;

	poll_wait(file, &watch->wait, wait);
	GpioWatch_lockQueue(watch);
	if (watch->queued)
		mask |= EPOLLIN | EPOLLRDNORM;
	if (watch->ended)
		mask |= EPOLLHUP;
	GpioWatch_unlockQueue(watch);
	return mask;
}

static int GpioWatch_release(struct inode __always_unused *inode,
			     struct file *file)
{
	struct GpioWatch *watch = file->private_data;

	mutex_lock(&GpioWatch_lock);
	GpioWatch_detach(watch);
	mutex_unlock(&GpioWatch_lock);
	GpioWatch_put(watch);
	return 0;
}

/* The owner keeps the module loaded while a watch is open. */
static const struct file_operations GpioWatch_fops = {
	.owner = THIS_MODULE,
	.read = GpioWatch_read,
	.poll = GpioWatch_poll,
	.release = GpioWatch_release,
	.llseek = no_llseek,
};

/* Logs a request whose fields are out of their ranges. */
static int GpioWatch_checkRequest(const struct GpioWatchRequest *req)
{
	if (!(req->flags & ~QK_GPIO_WATCH_FLAGS) &&
	    (req->flags & QK_GPIO_WATCH_BOTH) &&
	    req->debounce_us <= QK_GPIO_WATCH_DEBOUNCE_MAX_US &&
	    req->queue_size && req->queue_size <= QK_GPIO_WATCH_QUEUE_MAX &&
	    !req->reserved[0] && !req->reserved[1])
		return 0;
	printk(KERN_DEFAULT "at GpioWatch_open() Bad Request, handle: 0x%lX, flags: 0x%X, debounce_us: %u, queue_size: %u!\n",
	       (unsigned long)req->handle, req->flags, req->debounce_us,
	       req->queue_size);
	return -EINVAL;
}

/*
 * Puts @watch on the line of the held claim @node, which the caller has
 * counted among the line's users, requesting the interrupt for the first
 * watch. Logs each refusal.
 *
 * Return: 0, -ENOENT if the claim ended, -EBUSY if the line is an output
 * or is watched with another debounce period, -ENOSPC if the claim has
 * its limit of watches, or request_threaded_irq()'s error.
 */
static int GpioWatch_attach(struct GpioWatch *watch,
			    struct GpioRequestNode *node, int irq,
			    struct GpioWatchRequest *req)
{
	struct GpioWatchLine *line = GpioWatch_lineOf(node);
	u32 group = node->claim.req.group;
	u32 num = node->claim.req.num;
	unsigned long flags;
	int res;

	lockdep_assert_held(&GpioWatch_lock);

	if (GpioRequestMgr_isEnded(node)) {
		printk(KERN_DEFAULT "at GpioWatch_open() Gpio is not Occupied, handle: 0x%lX!\n",
		       (unsigned long)req->handle);
		return -ENOENT;
	}
	if (atomic_read(&line->driving) ||
	    gpiod_get_direction(node->desc) != GPIO_LINE_DIRECTION_IN) {
		printk(KERN_DEFAULT "at GpioWatch_open(), Dir is OUT: GPIO%d_%d <WARNING>!\n",
		       group, num);
		return -EBUSY;
	}
	if (line->node && line->count >= QK_GPIO_WATCHES_PER_CLAIM) {
		printk(KERN_DEFAULT "at GpioWatch_open() Too many watches: GPIO%d_%d!\n",
		       group, num);
		return -ENOSPC;
	}
	if (line->node && line->debounceUs != req->debounce_us) {
		printk(KERN_DEFAULT "at GpioWatch_open() Debounce is %u us: GPIO%d_%d!\n",
		       line->debounceUs, group, num);
		return -EBUSY;
	}
	if (!line->node) {
		res = GpioWatch_startLine(line, node, irq, req->debounce_us);
		if (res) {
			printk(KERN_DEFAULT "at GpioWatch_open() request_threaded_irq() Failed: GPIO%d_%d, res: %d!\n",
			       group, num, res);
			return res;
		}
	}
	/* The watch's locks are not taken before it is on the line. */
	watch->direct = line->direct;
	if (!watch->direct)
		lockdep_set_class(&watch->wait.lock,
				  &GpioWatch_threadedWatchKey);
	watch->line = line;
	line->count++;
	refcount_inc(&watch->refs);
	spin_lock_irqsave(&line->lock, flags);
	list_add_tail(&watch->link, &line->watches);
	spin_unlock_irqrestore(&line->lock, flags);
	req->debounce = line->debounce;
	return 0;
}

/* The new watch of @req on the held claim @node, in a file not installed. */
static struct file *GpioWatch_create(struct GpioWatchRequest *req,
				     struct GpioRequestNode *node)
{
	struct GpioWatchLine *line = GpioWatch_lineOf(node);
	struct GpioWatch *watch;
	struct file *file;
	int irq;
	int res;

	irq = gpiod_to_irq(node->desc);
	if (irq < 0) {
		printk(KERN_DEFAULT "at GpioWatch_open() gpiod_to_irq() Failed: GPIO%d_%d, res: %d!\n",
		       node->claim.req.group, node->claim.req.num, irq);
		return ERR_PTR(-ENXIO);
	}

	watch = kzalloc(struct_size(watch, ring, req->queue_size), GFP_KERNEL);
	if (!watch) {
		printk(KERN_DEFAULT "at GpioWatch_open() kmalloc Failed: GPIO%d_%d!\n",
		       node->claim.req.group, node->claim.req.num);
		return ERR_PTR(-ENOMEM);
	}
	refcount_set(&watch->refs, 1);
	spin_lock_init(&watch->lock);
	init_waitqueue_head(&watch->wait);
	watch->handle = req->handle;
	watch->flags = req->flags;
	watch->size = req->queue_size;

	/* Counted before the direction is read: see GpioWatch_directionOutput(). */
	atomic_inc(&line->users);
	smp_mb__after_atomic();
	mutex_lock(&GpioWatch_lock);
	res = GpioWatch_attach(watch, node, irq, req);
	if (res) {
		mutex_unlock(&GpioWatch_lock);
		atomic_dec(&line->users);
		GpioWatch_put(watch);
		return ERR_PTR(res);
	}
	mutex_unlock(&GpioWatch_lock);

	file = anon_inode_getfile("qk_gpio-watch", &GpioWatch_fops, watch,
				  O_RDONLY | ((req->flags & QK_GPIO_WATCH_NONBLOCK) ?
					      O_NONBLOCK : 0));
	if (IS_ERR(file)) {
		printk(KERN_DEFAULT "at GpioWatch_open() anon_inode_getfile() Failed: GPIO%d_%d, res: %ld!\n",
		       node->claim.req.group, node->claim.req.num,
		       PTR_ERR(file));
		mutex_lock(&GpioWatch_lock);
		GpioWatch_detach(watch);
		mutex_unlock(&GpioWatch_lock);
		GpioWatch_put(watch);
	}
	return file;
}

/**
 * GpioWatch_open() - open a watch on the line of a standing claim
 * @req: the request; receives how the debounce is kept
 * @pFile: receives the watch's file, not yet installed: the caller
 *	installs it, or puts it if the caller cannot be told
 *
 * The line must be an input whose controller gives it an interrupt; the
 * first watch of a claim requests it. Every refusal is logged. May sleep.
 *
 * Return: 0; -EINVAL for a request out of its ranges; -ENOENT if no claim
 * has the handle; -EBUSY if the line is an output, or is watched with
 * another debounce period; -ENXIO if the line has no interrupt; -ENOSPC
 * if the claim has QK_GPIO_WATCHES_PER_CLAIM watches; -ENOMEM.
 */
int GpioWatch_open(struct GpioWatchRequest *req, struct file **pFile)
{
	struct GpioRequestNode *node;
	struct file *file;
	int res;

	might_sleep();

	res = GpioWatch_checkRequest(req);
	if (res)
		return res;

	node = GpioClaim_get(req->handle);
	if (!node) {
		printk(KERN_DEFAULT "at GpioWatch_open() Gpio is not Occupied, handle: 0x%lX!\n",
		       (unsigned long)req->handle);
		return -ENOENT;
	}
	file = GpioWatch_create(req, node);
	GpioClaim_put(node);
	if (IS_ERR(file))
		return PTR_ERR(file);
	*pFile = file;
	return 0;
}

/**
 * GpioWatch_directionOutput() - make a claimed line an output, unless it
 * is watched
 * @node: the held claim
 * @level: the level the output drives
 * @pWatched: set if the line is watched, and left alone
 *
 * A direction change and the opening of a watch each count themselves
 * before they look at the other: at least one of the two sees the other
 * and is refused. Sleeps only as gpiod_direction_output_raw() does.
 *
 * Return: -EBUSY if the line is watched, else the GPIO library's answer.
 */
int GpioWatch_directionOutput(const struct GpioRequestNode *node, int level,
			      bool *pWatched)
{
	struct GpioWatchLine *line = GpioWatch_lineOf(node);
	int res = -EBUSY;

	atomic_inc(&line->driving);
	smp_mb__after_atomic();
	*pWatched = atomic_read(&line->users);
	if (!*pWatched)
		res = gpiod_direction_output_raw(node->desc, level);
	atomic_dec(&line->driving);
	return res;
}

/**
 * GpioWatch_setBias() - set the bias of a claimed line
 * @handle: the claim's handle
 * @bias: QK_GPIO_BIAS_*; QK_GPIO_BIAS_AS_IS leaves the line as it is
 *
 * May sleep, as the controller's configuration does.
 *
 * Return: 0; -EINVAL for an unknown bias; -ENOENT if no claim has
 * @handle; -EOPNOTSUPP if the controller cannot, and nothing changed;
 * another error of the controller's.
 */
int GpioWatch_setBias(u32 handle, u32 bias)
{
	static const enum pin_config_param params[] = {
		[QK_GPIO_BIAS_PULL_UP] = PIN_CONFIG_BIAS_PULL_UP,
		[QK_GPIO_BIAS_PULL_DOWN] = PIN_CONFIG_BIAS_PULL_DOWN,
		[QK_GPIO_BIAS_DISABLED] = PIN_CONFIG_BIAS_DISABLE,
	};
	struct GpioRequestNode *node;
	int res = 0;

	might_sleep();

	if (bias >= ARRAY_SIZE(params)) {
		printk(KERN_DEFAULT "at GpioWatch_setBias() Bad Bias: %u, handle: 0x%lX!\n",
		       bias, (unsigned long)handle);
		return -EINVAL;
	}
	node = GpioClaim_get(handle);
	if (!node) {
		printk(KERN_DEFAULT "at GpioWatch_setBias() Gpio is not Occupied, handle: 0x%lX!\n",
		       (unsigned long)handle);
		return -ENOENT;
	}
	if (bias != QK_GPIO_BIAS_AS_IS) {
		/* A pull's argument is its strength: 1 asks for the default. */
		res = gpiod_set_config(node->desc,
				       pinconf_to_config_packed(params[bias],
								bias != QK_GPIO_BIAS_DISABLED));
		if (res == -ENOTSUPP)
			res = -EOPNOTSUPP;
		if (res)
			printk(KERN_DEFAULT "at GpioWatch_setBias() gpiod_set_config() Failed: GPIO%d_%d, res: %d!\n",
			       node->claim.req.group, node->claim.req.num,
			       res);
	}
	GpioClaim_put(node);
	return res;
}
