// SPDX-License-Identifier: GPL-2.0
/*
 * The record store of the line claims: one GpioRequestNode per claim.
 * Every record is in the registry list (newest first, for the dumps and
 * the listing) and in the list of its pin (newest first, for the search by
 * pin and owner), and its handle names it in the handle table
 * (gpio_handles.c), where the line operations find it under RCU without
 * taking the registry lock. Every change is posted to the change feed
 * (gpio_claim_feed.c) under the registry lock, and the feed is flushed
 * once the lock is dropped.
 *
 * Nothing here sleeps but the handles' allocations, and nothing logs: log
 * lines that describe
 * records are written by the callers from copies taken under the lock,
 * since a console write may take milliseconds a line.
 */
#include <linux/err.h>
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/list.h>
#include <linux/lockdep.h>
#include <linux/mm.h>
#include <linux/pid.h>
#include <linux/rcupdate.h>
#include <linux/refcount.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include <linux/timekeeping.h>
#include "gpio_claim_feed.h"
#include "gpio_handles.h"
#include "gpio_pin.h"
#include "gpio_request_mgr.h"

/*
 * The registry lock. Protects the registry list, the pin lists, the link,
 * seq and ended fields of every record, the records waiting for a retire,
 * the forgotten records, the count of records, and the change feed's
 * count and taker.
 * Line operations do not take it, except to unlink a record whose last
 * hold they put, which they may do with interrupts masked, from any
 * context.
 *
 * A raw spinlock, taken with local interrupts masked: it stays a spinning
 * lock on PREEMPT_RT, where a spinlock_t sleeps. So what runs under it is
 * short and bounded, and only this: list walks and changes of at most one
 * record per line (QK_GPIO_LINE_COUNT), copies of records, XArray loads,
 * reference counts, the wall clock, and the feed's taker's notify, which
 * copies a change under a raw spinlock of its own. Nothing under it
 * sleeps, allocates, frees, logs, takes a spinlock_t (the XArray's own
 * lock among them) or wakes a wait queue: the taker wakes its readers
 * from its flush, after the lock is dropped.
 */
DEFINE_RAW_SPINLOCK(GpioRequestMgr_lock);
static LIST_HEAD(GpioRequestMgr_list);
static struct list_head GpioRequestMgr_pins[QK_GPIO_LINE_COUNT];
static unsigned int GpioRequestMgr_count;
/* Records whose last hold was put after their claim ended, oldest first. */
static LIST_HEAD(GpioRequestMgr_retiring);
/*
 * Records that QkGpioApi_init() forgot, with the store's hold: their lines
 * and pin-mux claims stay claimed until teardown gives them back.
 */
static LIST_HEAD(GpioRequestMgr_forgotten);
/**
 * GpioRequestMgr_init() - make the store ready for its first claim
 *
 * Called once at load, before anything else here.
 */
void GpioRequestMgr_init(void)
{
	unsigned int pin;

	for (pin = 0; pin < ARRAY_SIZE(GpioRequestMgr_pins); pin++)
		INIT_LIST_HEAD(&GpioRequestMgr_pins[pin]);
}

static struct list_head *GpioRequestMgr_pinList(u32 group, u32 num)
{
	return &GpioRequestMgr_pins[GpioPin_line(group, num)];
}

/* Under the registry lock: the claim that has @handle, unless it ended. */
static struct GpioRequestNode *GpioRequestMgr_lookup(u32 handle)
{
	struct GpioRequestNode *node;

	lockdep_assert_held(&GpioRequestMgr_lock);

	node = GpioHandles_find(handle);
	return node && !node->ended ? node : NULL;
}

/* Takes a record out of the lists; one that init forgot is in none. */
static void GpioRequestMgr_unlink(struct GpioRequestNode *node)
{
	lockdep_assert_held(&GpioRequestMgr_lock);

	if (list_empty(&node->link))
		return;
	list_del(&node->link);
	list_del(&node->pinLink);
	GpioRequestMgr_count--;
}

static void GpioRequestMgr_copy(struct GpioClaimCopy *copy,
				const struct GpioRequestNode *node)
{
	copy->claim = node->claim;
	copy->ended = node->ended;
	copy->busy = refcount_read(&node->holds) > !node->ended;
}

/*
 * Under the registry lock: ends a claim that nobody else holds, taking the
 * store's hold, so that no operation can get one any more.
 */
static bool GpioRequestMgr_endUnheld(struct GpioRequestNode *node)
{
	lockdep_assert_held(&GpioRequestMgr_lock);

	if (node->ended || !refcount_dec_if_one(&node->holds))
		return false;
	WRITE_ONCE(node->ended, true);
	return true;
}

/**
 * GpioRequestMgr_find() - look for a claim of the same pin and owner
 * @pReqInfo: the request; its owner name must end within its field
 * @pHandle: receives the handle of the claim found
 * @conflict: receives a copy of the claim of another owner on the pin
 *
 * Owner names are compared without regard to case. The GPIO library grants
 * a line once, so a pin has at most one claim that has not ended: one
 * conflict at most. Gets no hold: the claim may be gone as soon as this
 * returns.
 *
 * Return: 0 if a claim was found; -EBUSY if another owner's claim stands
 * on the pin, copied to @conflict; -ENOENT if the pin has no claim.
 */
int GpioRequestMgr_find(const struct GpioRequestInfo *pReqInfo, u32 *pHandle,
			struct GpioClaimCopy *conflict)
{
	struct GpioRequestNode *node;
	unsigned long flags;
	int res = -ENOENT;

	/* Records exist only for pins in range. */
	if (!GpioPin_inRange(pReqInfo->group, pReqInfo->num))
		return -ENOENT;

	raw_spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_for_each_entry(node,
			    GpioRequestMgr_pinList(pReqInfo->group,
						   pReqInfo->num),
			    pinLink) {
		if (node->ended)
			continue;
		if (!strcasecmp(node->claim.req.aOwnerName,
				pReqInfo->aOwnerName)) {
			*pHandle = node->claim.req.handle;
			res = 0;
			break;
		}
		if (WARN_ON_ONCE(res == -EBUSY))
			continue;
		GpioRequestMgr_copy(conflict, node);
		res = -EBUSY;
	}
	raw_spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	return res;
}

/**
 * GpioRequestMgr_insert() - register a complete record at the front
 * @node: a filled record of a pin in range, in no list
 *
 * Gives the record a fresh handle, stored in @node->claim.req.handle, and
 * posts the claim. A lookup may find the record a moment before it is
 * listed: of the callers that end claims, only cancel looks records up,
 * and GpioClaim_cancel() runs under the claims lock as the request does.
 * May sleep.
 *
 * Return: 0, or -ENOMEM if no handle could be had.
 */
int GpioRequestMgr_insert(struct GpioRequestNode *node)
{
	unsigned long flags;
	int res;

	node->time = ktime_get_real_ns();
	refcount_set(&node->holds, 1);
	/* The handle is written into the record before it can be found. */
	res = GpioHandles_add(node, &node->claim.req.handle);
	if (res)
		return res;

	raw_spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	node->seq = GpioClaimFeed_post(GPIO_CLAIM_CLAIMED, &node->claim, false,
				       node->time);
	list_add(&node->link, &GpioRequestMgr_list);
	list_add(&node->pinLink,
		 GpioRequestMgr_pinList(node->claim.req.group,
					node->claim.req.num));
	GpioRequestMgr_count++;
	raw_spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
	GpioClaimFeed_flush();
	return 0;
}

/**
 * GpioRequestMgr_get() - get a hold on the record that has a handle
 * @handle: the claim's handle
 *
 * Fails only on a record being retired: the claim may have ended, which
 * the caller checks with GpioRequestMgr_isEnded() (GpioClaim_get() does).
 * Takes no lock and does not sleep.
 *
 * Return: the record, held, or NULL if no record has this handle.
 */
struct GpioRequestNode *GpioRequestMgr_get(u32 handle)
{
	struct GpioRequestNode *node;

	rcu_read_lock();
	node = GpioHandles_find(handle);
	if (node && !refcount_inc_not_zero(&node->holds))
		node = NULL;
	rcu_read_unlock();
	return node;
}

/**
 * GpioRequestMgr_isEnded() - tell whether a held claim has ended
 * @node: the held record
 *
 * Does not sleep.
 *
 * Return: true once the claim has ended.
 */
bool GpioRequestMgr_isEnded(const struct GpioRequestNode *node)
{
	return READ_ONCE(node->ended);
}

/**
 * GpioRequestMgr_put() - put a hold
 * @node: the held record
 *
 * The last hold of a claim that ended meanwhile leaves the record to a
 * retire: it is unlinked and waits among the records to retire. Only that
 * takes the registry lock. Does not sleep.
 *
 * Return: true if the record now waits for a retire.
 */
bool GpioRequestMgr_put(struct GpioRequestNode *node)
{
	unsigned long flags;

	/* The store's own hold goes first: 0 comes only after the end. */
	if (!refcount_dec_and_test(&node->holds))
		return false;

	raw_spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	GpioRequestMgr_unlink(node);
	list_add_tail(&node->link, &GpioRequestMgr_retiring);
	raw_spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
	return true;
}

/**
 * GpioRequestMgr_end() - end the claim that has a handle
 * @handle: the claim's handle
 * @busy: receives a copy of the claim when an operation still holds it
 *
 * The claim is no longer found, and the store's hold is put. A claim that
 * an operation still holds is posted as cancelled and held; the last
 * holder leaves it to a retire.
 *
 * Return: the record, unlinked for the caller to retire; ERR_PTR(-ENOENT)
 * if no claim had @handle; ERR_PTR(-EBUSY) if a holder keeps it, copied to
 * @busy.
 */
struct GpioRequestNode *GpioRequestMgr_end(u32 handle,
					   struct GpioClaimCopy *busy)
{
	struct GpioRequestNode *node;
	unsigned long flags;

	raw_spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	node = GpioRequestMgr_lookup(handle);
	if (!node) {
		raw_spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
		return ERR_PTR(-ENOENT);
	}
	WRITE_ONCE(node->ended, true);
	if (!refcount_dec_and_test(&node->holds)) {
		GpioRequestMgr_copy(busy, node);
		GpioClaimFeed_post(GPIO_CLAIM_CANCELLED, &node->claim, true,
				   ktime_get_real_ns());
		raw_spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
		GpioClaimFeed_flush();
		return ERR_PTR(-EBUSY);
	}
	GpioRequestMgr_unlink(node);
	raw_spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
	return node;
}

/**
 * GpioRequestMgr_endDeviceClaims() - end the claims that clear drops
 * @pEnded: receives their records, unlinked for the caller to retire
 *
 * Ends the claims made with caller kind 0 that nobody holds.
 *
 * Return: the number of records unlinked.
 */
unsigned int GpioRequestMgr_endDeviceClaims(struct list_head *pEnded)
{
	struct GpioRequestNode *node, *next;
	unsigned int ended = 0;
	unsigned long flags;

	raw_spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_for_each_entry_safe(node, next, &GpioRequestMgr_list, link) {
		if (node->claim.isKernel || !GpioRequestMgr_endUnheld(node))
			continue;
		GpioRequestMgr_unlink(node);
		list_add_tail(&node->link, pEnded);
		ended++;
	}
	raw_spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	return ended;
}

/**
 * GpioRequestMgr_copyBatch() - copy a few records, newest first
 * @pSeq: where the last batch ended: U64_MAX at first
 * @copies: room for @room copies
 * @room: the most records to copy
 *
 * The dump copies the registry a few records at a time, on the stack, so
 * that it needs no memory and logs nothing under the lock.
 *
 * Return: the number of records copied, 0 at the end.
 */
unsigned int GpioRequestMgr_copyBatch(u64 *pSeq, struct GpioClaimCopy *copies,
				      unsigned int room)
{
	struct GpioRequestNode *node;
	unsigned int count = 0;
	unsigned long flags;

	raw_spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_for_each_entry(node, &GpioRequestMgr_list, link) {
		if (node->seq >= *pSeq)
			continue;
		*pSeq = node->seq;
		GpioRequestMgr_copy(&copies[count], node);
		if (++count == room)
			break;
	}
	raw_spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	return count;
}

/**
 * GpioRequestMgr_endBatch() - end a few unheld claims, newest first
 * @pSeq: where the last batch ended: U64_MAX at first
 * @copies: room for @room copies
 * @room: the most records to take
 * @pEnded: receives the records of the claims ended, unlinked for the
 *	caller to retire
 *
 * Teardown takes the registry a few records at a time, as the dump does:
 * each record taken is copied, and its claim is ended unless somebody
 * holds it, in which case its copy is marked busy. What is reported busy
 * is exactly what stays.
 *
 * Return: the number of records copied, 0 at the end.
 */
unsigned int GpioRequestMgr_endBatch(u64 *pSeq, struct GpioClaimCopy *copies,
				     unsigned int room,
				     struct list_head *pEnded)
{
	struct GpioRequestNode *node, *next;
	unsigned int count = 0;
	unsigned long flags;

	raw_spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_for_each_entry_safe(node, next, &GpioRequestMgr_list, link) {
		if (node->seq >= *pSeq)
			continue;
		*pSeq = node->seq;
		GpioRequestMgr_copy(&copies[count], node);
		copies[count].busy = !GpioRequestMgr_endUnheld(node);
		if (!copies[count].busy) {
			GpioRequestMgr_unlink(node);
			list_add_tail(&node->link, pEnded);
		}
		if (++count == room)
			break;
	}
	raw_spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	return count;
}

/**
 * GpioRequestMgr_unpublish() - make an ended claim's handle name nothing
 * @node: the record, unlinked, that nobody holds
 *
 * Readers under way may still use the record: it is removed with
 * GpioRequestMgr_remove() once they have left. The caller holds the claims
 * lock. May sleep.
 */
void GpioRequestMgr_unpublish(struct GpioRequestNode *node)
{
	/* A forgotten record's handle may name a newer claim by now. */
	if (node->unpublished)
		return;
	GpioHandles_remove(node->claim.req.handle);
	node->unpublished = true;
}

/**
 * GpioRequestMgr_remove() - remove an ended claim's record for good
 * @node: the record, unlinked; its line and pin-mux claim are back
 * @kind: the change to post
 *
 * Its handle names nothing any more, the change is posted, and the record
 * is freed after a grace period, for the lookups of holds and readers that
 * may still have found it; nobody waits for that. A forgotten record posts
 * nothing: its end was posted as forgotten. May sleep.
 */
void GpioRequestMgr_remove(struct GpioRequestNode *node,
			   enum GpioClaimEventKind kind)
{
	unsigned long flags;

	GpioRequestMgr_unpublish(node);
	if (!node->forgotten) {
		raw_spin_lock_irqsave(&GpioRequestMgr_lock, flags);
		GpioClaimFeed_post(kind, &node->claim, false,
				   ktime_get_real_ns());
		raw_spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
		GpioClaimFeed_flush();
	}
	/* The ring of the events took references of its own. */
	put_pid(node->claim.tgidRef);
	put_pid(node->claim.pidRef);
	kfree_rcu(node, rcu);
}

/**
 * GpioRequestMgr_takeRetires() - take the records waiting for a retire
 * @pRetiring: an empty list; receives them, oldest first, for the caller
 *	to retire
 *
 * Looks without the lock first, so that none waiting, the usual case,
 * costs no lock section: a record put there at the same moment may be
 * missed, as one put there a moment later would be.
 *
 * Return: true if any record was taken.
 */
bool GpioRequestMgr_takeRetires(struct list_head *pRetiring)
{
	unsigned long flags;

	if (list_empty_careful(&GpioRequestMgr_retiring))
		return false;
	raw_spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_splice_init(&GpioRequestMgr_retiring, pRetiring);
	raw_spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
	return !list_empty(pRetiring);
}

/**
 * GpioRequestMgr_claimCount() - the number of records in the registry
 *
 * Return: the number, which may change as soon as it is read.
 */
unsigned int GpioRequestMgr_claimCount(void)
{
	return READ_ONCE(GpioRequestMgr_count);
}

/* Under the registry lock: hands a subscriber a claim present now. */
static void GpioRequestMgr_presentOne(struct GpioClaimSubscriber *subscriber,
				      const struct GpioRequestNode *node,
				      bool held)
{
	struct GpioClaimEvent event = {
		.seq = node->seq,
		.time = node->time,
		.claim = node->claim,
		.kind = GPIO_CLAIM_PRESENT,
		.held = held,
	};

	lockdep_assert_held(&GpioRequestMgr_lock);

	subscriber->notify(subscriber, &event);
}

/*
 * Under the registry lock: hands a subscriber, oldest first, the records
 * waiting for their retire whose claims came after *@pAfter and before
 * @before, @room at most, moving *@pAfter past each. There are seldom any.
 * A forgotten one is no claim any more: its end was posted already.
 */
static unsigned int
GpioRequestMgr_presentRetiring(struct GpioClaimSubscriber *subscriber,
			       u64 *pAfter, u64 before, unsigned int room)
{
	struct GpioRequestNode *node, *next;
	unsigned int count = 0;

	lockdep_assert_held(&GpioRequestMgr_lock);

	while (count < room) {
		next = NULL;
		list_for_each_entry(node, &GpioRequestMgr_retiring, link)
			if (!node->forgotten && node->seq > *pAfter &&
			    node->seq < before &&
			    (!next || node->seq < next->seq))
				next = node;
		if (!next)
			break;
		GpioRequestMgr_presentOne(subscriber, next, true);
		*pAfter = next->seq;
		count++;
	}
	return count;
}

/**
 * GpioRequestMgr_presentBatch() - hand a subscriber a few standing claims
 * @subscriber: the taker; only its @notify is used
 * @pAfter: the claim handed last: 0 at first
 * @room: the most claims to hand over
 *
 * Hands over, oldest first, a present record per claim whose change came
 * after *@pAfter, @room at most, in one section of the registry lock.
 * Claims that a holder keeps after their cancel, whose release is still
 * to come, are present with @held set, whether or not their last hold
 * was put meanwhile: a change that gives a line back is posted only once
 * its retire is done. The caller holds the claims lock across the
 * batches and GpioRequestMgr_presentSynced(), so that no change comes
 * between them and they show the claims as they stood at one moment.
 *
 * Return: the number of claims handed over, 0 at the end.
 */
unsigned int GpioRequestMgr_presentBatch(struct GpioClaimSubscriber *subscriber,
					 u64 *pAfter, unsigned int room)
{
	struct GpioRequestNode *node;
	unsigned int count = 0;
	unsigned long flags;

	raw_spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_for_each_entry_reverse(node, &GpioRequestMgr_list, link) {
		if (node->seq <= *pAfter)
			continue;
		count += GpioRequestMgr_presentRetiring(subscriber, pAfter,
							node->seq,
							room - count);
		if (count == room)
			break;
		GpioRequestMgr_presentOne(subscriber, node, node->ended);
		*pAfter = node->seq;
		if (++count == room)
			break;
	}
	count += GpioRequestMgr_presentRetiring(subscriber, pAfter, U64_MAX,
						room - count);
	raw_spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	return count;
}

/**
 * GpioRequestMgr_presentSynced() - hand a subscriber the synced record
 * @subscriber: the taker; only its @notify is used
 *
 * The changes up to it made exactly the claims that the batches handed
 * over.
 */
void GpioRequestMgr_presentSynced(struct GpioClaimSubscriber *subscriber)
{
	struct GpioClaimEvent synced = { .kind = GPIO_CLAIM_SYNCED };
	unsigned long flags;

	raw_spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	synced.seq = GpioClaimFeed_last();
	subscriber->notify(subscriber, &synced);
	raw_spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
}

/**
 * GpioRequestMgr_forgetAll() - start with an empty registry
 *
 * Each claim that had not ended is ended and posted as forgotten, in one
 * section of the registry lock, so that no lookup finds it from then on
 * and no cancel gives its line back; then its handle is taken out, so that
 * it names nothing. The record keeps the store's hold and its line and
 * pin-mux claim until GpioRequestMgr_takeForgotten() hands it to teardown.
 * A claim that cancel ended while an operation held it stays listed: its
 * release, which the watches that saw it are waiting for, still comes.
 * The handle counter goes on. The caller holds the claims lock, so that
 * no request is between its handle and its listing. May sleep.
 */
void GpioRequestMgr_forgetAll(void)
{
	struct GpioRequestNode *node, *next;
	unsigned long flags;
	LIST_HEAD(forgotten);

	raw_spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_for_each_entry_safe_reverse(node, next, &GpioRequestMgr_list,
					 link) {
		if (node->ended)
			continue;
		WRITE_ONCE(node->ended, true);
		node->forgotten = true;
		GpioRequestMgr_unlink(node);
		list_add_tail(&node->link, &forgotten);
		GpioClaimFeed_post(GPIO_CLAIM_FORGOTTEN, &node->claim, false,
				   ktime_get_real_ns());
	}
	raw_spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
	GpioClaimFeed_flush();

	/* The store's hold stays, so no put moves these records meanwhile. */
	list_for_each_entry(node, &forgotten, link)
		GpioRequestMgr_unpublish(node);

	raw_spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_splice_init(&forgotten, &GpioRequestMgr_forgotten);
	raw_spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
}

/**
 * GpioRequestMgr_takeForgotten() - hand the forgotten records to teardown
 * @pEnded: receives the records that nobody holds, for the caller to
 *	retire
 *
 * The store's hold of each is put. A record that somebody still holds
 * (one who found it a moment before init and lets it go at once) is left
 * to the retire of its last hold.
 *
 * Return: the number of records added to @pEnded.
 */
unsigned int GpioRequestMgr_takeForgotten(struct list_head *pEnded)
{
	struct GpioRequestNode *node, *next;
	unsigned int taken = 0;
	unsigned long flags;

	raw_spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_for_each_entry_safe(node, next, &GpioRequestMgr_forgotten,
				 link) {
		/* Self-linked: the last holder's put finds it in no list. */
		list_del_init(&node->link);
		if (!refcount_dec_and_test(&node->holds))
			continue;
		list_add_tail(&node->link, pEnded);
		taken++;
	}
	raw_spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	return taken;
}
