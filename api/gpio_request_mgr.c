// SPDX-License-Identifier: GPL-2.0
/*
 * The record store of the line claims: one GpioRequestNode per claim.
 * Every record is in the registry list (newest first, for the dumps and
 * the listing) and in the list of its pin (newest first, for the search by
 * pin and owner), and its handle indexes it in an XArray, where the line
 * operations find it under RCU without taking the registry lock.
 *
 * A record accounts for one line requested from the GPIO library and for
 * one pin-mux claim. Whoever drops its last hold unlinks it and retires
 * it: a retire removes the handle, gives both back and frees the record
 * after a grace period, outside the registry lock, since those calls may
 * sleep. Cancel, clear and teardown retire at once the records they drop;
 * a work item retires a record whose last hold an operation dropped,
 * because operations may not sleep.
 *
 * Log lines that describe records are written after the lock is dropped,
 * from copies taken under it: a console write may take milliseconds a line.
 */
#include <linux/atomic.h>
#include <linux/gpio.h>
#include <linux/kernel.h>
#include <linux/list.h>
#include <linux/lockdep.h>
#include <linux/mm.h>
#include <linux/mutex.h>
#include <linux/printk.h>
#include <linux/rcupdate.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include <linux/workqueue.h>
#include <linux/xarray.h>
#include "gpio_demux.h"
#include "gpio_request_mgr.h"
#include "gpio_text.h"
#include "qk_gpio_trace.h"

/*
 * Serializes the making of claims and the giving back of their lines: a
 * request from its pin-mux claim to its insert, and a retire from its
 * line's free to its pin-mux release. So a request of a pin that another
 * request is claiming finds that claim, and a new claim's pin function is
 * never undone by the release of an old claim of the same pin. Taken
 * before GpioRequestMgr_lock, never under it. The retire work takes it:
 * nobody may wait for that work while holding it.
 */
static DEFINE_MUTEX(GpioRequestMgr_claimLock);

/*
 * Protects the registry list, the pin lists, the link, order and ended
 * fields of every record in them, the retire list and the counters below.
 * It masks local interrupts, so nothing that may sleep runs under it.
 * Line operations do not take it, except to unlink a record whose last
 * hold they drop.
 */
static DEFINE_SPINLOCK(GpioRequestMgr_lock);
static LIST_HEAD(GpioRequestMgr_list);
static struct list_head GpioRequestMgr_pins[QK_GPIO_LINE_COUNT];
static unsigned int GpioRequestMgr_count;
/* Counts the records inserted: each record's @order, newest highest. */
static u64 GpioRequestMgr_inserted;
/* Changes whenever a record comes, goes or ends. */
static u32 GpioRequestMgr_generation;
static struct GpioRequestChanges GpioRequestMgr_seen;
/* Records whose last hold was dropped after cancel, waiting for the work. */
static LIST_HEAD(GpioRequestMgr_retiring);

/*
 * The records by handle. Handles come from a counter that starts at 1,
 * skips 0 and, after it wraps, the handles still taken: a handle stays
 * taken from its request until its record's retire, so an old handle does
 * not name a newer claim for 2^32 claims. Lookups run under RCU; entries
 * change under the XArray's own lock, in process context only. A handle
 * is reserved (it loads as NULL) until its record is inserted.
 */
static DEFINE_XARRAY_ALLOC1(GpioRequestMgr_handles);
/* The counter: the handle that the next request tries first. */
static u32 GpioRequestMgr_nextHandle = 1;

static void GpioRequestMgr_retireLater(struct work_struct *work);
static DECLARE_WORK(GpioRequestMgr_retireWork, GpioRequestMgr_retireLater);

/**
 * GpioMapNum() - global line number of a pin
 * @group: GPIO group, 0 to 4
 * @num: line within the group, 0 to 31
 *
 * Logs the refusal of a pin out of range.
 *
 * Return: the global line number (0 to 159), or -1 if the pin is out of range.
 */
int GpioMapNum(u32 group, u32 num)
{
	if (!GpioPin_inRange(group, num)) {
		printk(KERN_DEFAULT "@GpioMapNum(), Invalid Gpio%d_%d, must between[%d, %d].\n",
		       group, num, QK_GPIO_GROUP_COUNT,
		       QK_GPIO_LINES_PER_GROUP);
		return -1;
	}
	return GpioPin_line(group, num);
}

/**
 * GpioRequestNode_print() - log one line describing a claim
 * @pTag: the caller's tag, printed first
 * @claim: the claim, usually a copy taken under the registry lock
 *
 * Names that callers chose are escaped, so that they cannot forge lines.
 */
void GpioRequestNode_print(const char *pTag, const struct GpioClaim *claim)
{
	char process[GPIO_TEXT_ESCAPED_SIZE(TASK_COMM_LEN)];
	char owner[GPIO_TEXT_ESCAPED_SIZE(QK_GPIO_OWNER_NAME_LEN)];

	printk(KERN_DEFAULT "@%s->GpioRequestNode_print, GPIO%d_%d, process:%s, tgid:%d, pid:%d, aOwnerName:%s, DemuxCtrlMask: 0x%X, handle: 0x%lX.\n",
	       pTag, claim->req.group, claim->req.num,
	       GpioText_escape(process, claim->process,
			       sizeof(claim->process), 0),
	       claim->tgid, claim->pid,
	       GpioText_escape(owner, claim->req.aOwnerName,
			       sizeof(claim->req.aOwnerName), 0),
	       claim->req.DemuxCtrlMask, (unsigned long)claim->req.handle);
}

/**
 * GpioRequestMgr_lockClaims() - serialize the making and giving back of claims
 *
 * Held by a request from its pin-mux claim to its insert. May sleep.
 */
void GpioRequestMgr_lockClaims(void)
{
	mutex_lock(&GpioRequestMgr_claimLock);
}

void GpioRequestMgr_unlockClaims(void)
{
	mutex_unlock(&GpioRequestMgr_claimLock);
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

	node = xa_load(&GpioRequestMgr_handles, handle);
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
	GpioRequestMgr_generation++;
}

/*
 * Gives back the handle, the line and the pin-mux claim of an unlinked
 * record that nobody holds, and frees it once the lookups that may still
 * see it are over.
 */
static void GpioRequestMgr_retire(struct GpioRequestNode *node)
{
	lockdep_assert_held(&GpioRequestMgr_claimLock);

	trace_qk_gpio_retire(&node->claim.req, node->claim.isKernel, 0, 0);
	xa_erase(&GpioRequestMgr_handles, node->claim.req.handle);
	gpio_free(desc_to_gpio(node->desc));
	GpioDemux_cancelDemux(&node->claim.req);
	kfree_rcu(node, rcu);
}

/**
 * GpioRequestMgr_retireAll() - retire records that were unlinked together
 * @pDropped: the records, linked through their @link
 *
 * The caller holds the claims lock. May sleep.
 */
void GpioRequestMgr_retireAll(struct list_head *pDropped)
{
	struct GpioRequestNode *node, *next;

	list_for_each_entry_safe(node, next, pDropped, link) {
		list_del(&node->link);
		GpioRequestMgr_retire(node);
	}
}

static void GpioRequestMgr_retireLater(struct work_struct __always_unused *work)
{
	unsigned long flags;
	LIST_HEAD(retiring);

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_splice_init(&GpioRequestMgr_retiring, &retiring);
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	mutex_lock(&GpioRequestMgr_claimLock);
	GpioRequestMgr_retireAll(&retiring);
	mutex_unlock(&GpioRequestMgr_claimLock);
}

/**
 * GpioRequestMgr_flushRetires() - wait for the retires left to the work item
 *
 * The caller must not hold the claims lock. May sleep.
 */
void GpioRequestMgr_flushRetires(void)
{
	flush_work(&GpioRequestMgr_retireWork);
}

static void GpioRequestMgr_copy(struct GpioClaimCopy *copy,
				const struct GpioRequestNode *node)
{
	copy->claim = node->claim;
	copy->ended = node->ended;
	copy->busy = atomic_read(&node->holds) > !node->ended;
}

/*
 * Under the registry lock: takes the registry's hold of a record that
 * nobody else holds, so that no operation can hold it any more.
 */
static bool GpioRequestMgr_takeUnheld(struct GpioRequestNode *node)
{
	lockdep_assert_held(&GpioRequestMgr_lock);

	if (node->ended || atomic_cmpxchg(&node->holds, 1, 0) != 1)
		return false;
	WRITE_ONCE(node->ended, true);
	return true;
}

/**
 * GpioRequestMgr_find() - look for a claim of the same pin and owner
 * @pReqInfo: the request; its owner name must end within its field
 * @pHandle: receives the handle of the claim found
 *
 * Owner names are compared without regard to case. Claims of the same pin
 * under other owners are logged as conflicts. Takes no hold: the claim may
 * be gone as soon as this returns.
 *
 * Return: true if a claim was found.
 */
bool GpioRequestMgr_find(const struct GpioRequestInfo *pReqInfo,
			 u32 *pHandle)
{
	/*
	 * The GPIO library grants a line once, so a pin has at most one
	 * claim that cancel has not ended: one conflict at most.
	 */
	struct GpioClaimCopy conflict;
	struct GpioRequestNode *node;
	bool conflicts = false;
	unsigned long flags;
	bool found = false;

	/* Records exist only for pins in range. */
	if (!GpioPin_inRange(pReqInfo->group, pReqInfo->num))
		return false;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_for_each_entry(node,
			    GpioRequestMgr_pinList(pReqInfo->group,
						   pReqInfo->num),
			    pinLink) {
		if (node->ended)
			continue;
		if (!strcasecmp(node->claim.req.aOwnerName,
				pReqInfo->aOwnerName)) {
			*pHandle = node->claim.req.handle;
			found = true;
			break;
		}
		if (WARN_ON_ONCE(conflicts))
			continue;
		GpioRequestMgr_copy(&conflict, node);
		conflicts = true;
	}
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	if (conflicts) {
		char old[GPIO_TEXT_ESCAPED_SIZE(QK_GPIO_OWNER_NAME_LEN)];
		char new[GPIO_TEXT_ESCAPED_SIZE(QK_GPIO_OWNER_NAME_LEN)];

		printk(KERN_DEFAULT "@GpioRequestMgr_find(), Conflict, Gpio%d_%d, OwnerName(Old vs New):%s vs %s\n",
		       pReqInfo->group, pReqInfo->num,
		       GpioText_escape(old, conflict.claim.req.aOwnerName,
				       sizeof(conflict.claim.req.aOwnerName), 0),
		       GpioText_escape(new, pReqInfo->aOwnerName,
				       sizeof(pReqInfo->aOwnerName), 0));
		GpioRequestNode_print("GpioRequestMgr_find()", &conflict.claim);
	}
	return found;
}

/**
 * GpioRequestMgr_insert() - register a complete record at the front
 * @node: a filled record of a pin in range, in no list
 *
 * Gives the record a fresh handle, stored in @node->claim.req.handle. The
 * caller holds the claims lock. May sleep.
 *
 * Return: 0, or -ENOMEM if no handle could be had.
 */
int GpioRequestMgr_insert(struct GpioRequestNode *node)
{
	unsigned long flags;
	u32 handle;
	int res;

	lockdep_assert_held(&GpioRequestMgr_claimLock);

	/* Reserved: a lookup finds nothing until the record is listed. */
	res = xa_alloc_cyclic(&GpioRequestMgr_handles, &handle, NULL,
			      XA_LIMIT(1, U32_MAX), &GpioRequestMgr_nextHandle,
			      GFP_KERNEL);
	if (res < 0)
		return -ENOMEM;

	node->claim.req.handle = handle;
	atomic_set(&node->holds, 1);
	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	node->order = ++GpioRequestMgr_inserted;
	list_add(&node->link, &GpioRequestMgr_list);
	list_add(&node->pinLink,
		 GpioRequestMgr_pinList(node->claim.req.group,
					node->claim.req.num));
	GpioRequestMgr_count++;
	GpioRequestMgr_generation++;
	GpioRequestMgr_seen.claimed++;
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
	/* The reserved entry needs no memory, so this cannot fail. */
	xa_store(&GpioRequestMgr_handles, handle, node, GFP_KERNEL);

	QkGpioDrv_claimsChanged();
	return 0;
}

/**
 * GpioRequestMgr_acquire() - take a hold on the claim that has a handle
 * @handle: the claim's handle
 *
 * A held record is not freed until the hold is dropped with
 * GpioRequestMgr_release(). Claims that cancel has ended are not found.
 * Takes no lock and does not sleep.
 *
 * Return: the record, or NULL if no claim has this handle.
 */
struct GpioRequestNode *GpioRequestMgr_acquire(u32 handle)
{
	struct GpioRequestNode *node;

	rcu_read_lock();
	node = xa_load(&GpioRequestMgr_handles, handle);
	if (node && !atomic_inc_not_zero(&node->holds))
		node = NULL;
	rcu_read_unlock();

	/* Ended before the hold was taken: the claim is gone for us. */
	if (node && READ_ONCE(node->ended)) {
		GpioRequestMgr_release(node);
		return NULL;
	}
	return node;
}

/**
 * GpioRequestMgr_isEnded() - tell whether cancel has ended a held claim
 * @node: the held record
 *
 * Does not sleep.
 *
 * Return: true once cancel has ended the claim.
 */
bool GpioRequestMgr_isEnded(const struct GpioRequestNode *node)
{
	return READ_ONCE(node->ended);
}

/**
 * GpioRequestMgr_release() - drop a hold taken by GpioRequestMgr_acquire()
 * @node: the held record
 *
 * Dropping the last hold of a claim that was cancelled meanwhile retires
 * it: the record is unlinked, and a work item gives back the line and the
 * pin-mux claim and frees the record. Only that takes the registry lock.
 * Does not sleep.
 */
void GpioRequestMgr_release(struct GpioRequestNode *node)
{
	unsigned long flags;

	/* The registry's own hold goes first: the count reaches 0 only after cancel. */
	if (!atomic_dec_and_test(&node->holds))
		return;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	GpioRequestMgr_unlink(node);
	list_add_tail(&node->link, &GpioRequestMgr_retiring);
	GpioRequestMgr_seen.released++;
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	schedule_work(&GpioRequestMgr_retireWork);
	QkGpioDrv_claimsChanged();
}

/**
 * GpioRequestMgr_delete() - end the claim that has a handle
 * @handle: the claim's handle
 *
 * The claim is no longer found. If nobody holds it, its line and pin-mux
 * claim are given back and the record is freed now; otherwise the refusal
 * is logged and the last holder retires it. The caller holds the claims
 * lock (GpioRequestMgr_lockClaims()).
 */
void GpioRequestMgr_delete(u32 handle)
{
	struct GpioRequestNode *node;
	struct GpioClaimCopy busy;
	unsigned long flags;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	node = GpioRequestMgr_lookup(handle);
	if (!node) {
		spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
		return;
	}
	WRITE_ONCE(node->ended, true);
	GpioRequestMgr_generation++;
	GpioRequestMgr_seen.cancelled++;
	/* The registry's hold: whoever drops the last one retires. */
	if (!atomic_dec_and_test(&node->holds)) {
		GpioRequestMgr_copy(&busy, node);
		spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
		QkGpioDrv_claimsChanged();
		trace_qk_gpio_cancel(&busy.claim.req, busy.claim.isKernel, 1, 0);

		printk(KERN_DEFAULT "at GpioRequestMgr_delete() Failed, ReqNode is Busy.\n");
		GpioRequestNode_print("GpioRequestMgr_delete()", &busy.claim);
		return;
	}
	GpioRequestMgr_unlink(node);
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	QkGpioDrv_claimsChanged();
	trace_qk_gpio_cancel(&node->claim.req, node->claim.isKernel, 0, 0);
	GpioRequestMgr_retire(node);
}

/**
 * GpioRequestMgr_snapshot() - copy every record, newest first
 * @snap: receives the copies; free them with GpioRequestMgr_freeSnapshot()
 *
 * The copies are sized outside the lock, and sized again if records came
 * meanwhile. May sleep.
 *
 * Return: true if the copy was made, false if no memory was left.
 */
bool GpioRequestMgr_snapshot(struct GpioRequestSnapshot *snap)
{
	struct GpioRequestNode *node;
	struct GpioClaimCopy *copies;
	unsigned int room;
	unsigned long flags;

	room = max(READ_ONCE(GpioRequestMgr_count), 1U);
	copies = kvmalloc_array(room, sizeof(*copies), GFP_KERNEL);
	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	while (copies && GpioRequestMgr_count > room) {
		room = GpioRequestMgr_count;
		spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
		kvfree(copies);
		copies = kvmalloc_array(room, sizeof(*copies), GFP_KERNEL);
		spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	}
	if (!copies) {
		spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
		return false;
	}

	snap->count = 0;
	list_for_each_entry(node, &GpioRequestMgr_list, link)
		GpioRequestMgr_copy(&copies[snap->count++], node);
	snap->generation = GpioRequestMgr_generation;
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	snap->copies = copies;
	return true;
}

void GpioRequestMgr_freeSnapshot(struct GpioRequestSnapshot *snap)
{
	kvfree(snap->copies);
	snap->copies = NULL;
	snap->count = 0;
}

/**
 * GpioRequestMgr_changes() - count the registry's changes since load
 * @changes: receives the counts, all taken at one moment
 */
void GpioRequestMgr_changes(struct GpioRequestChanges *changes)
{
	unsigned long flags;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	*changes = GpioRequestMgr_seen;
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
}

/**
 * GpioRequestMgr_pinClaimed() - tell whether a claim stands on a pin
 * @group: GPIO group, in range
 * @num: line within the group, in range
 *
 * Return: true if a claim that cancel has not ended stands on the pin.
 */
bool GpioRequestMgr_pinClaimed(u32 group, u32 num)
{
	struct GpioRequestNode *node;
	unsigned long flags;
	bool claimed = false;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_for_each_entry(node, GpioRequestMgr_pinList(group, num), pinLink)
		claimed |= !node->ended;
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	return claimed;
}

u32 GpioRequestMgr_currentGeneration(void)
{
	unsigned long flags;
	u32 generation;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	generation = GpioRequestMgr_generation;
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	return generation;
}

/**
 * GpioRequestMgr_copyBatch() - copy a few records, newest first
 * @pOrder: where the last batch ended: U64_MAX at first
 * @copies: room for @room copies
 * @room: the most records to copy
 * @pDropped: if given, the records that nobody holds are unlinked onto
 *	this list in the same pass, for the caller to retire
 *
 * The dumps copy the registry a few records at a time, on the stack, so
 * that they need no memory and print nothing under the lock; what is
 * printed and what is dropped agree.
 *
 * Return: the number of records copied, 0 at the end.
 */
unsigned int GpioRequestMgr_copyBatch(u64 *pOrder,
				      struct GpioClaimCopy *copies,
				      unsigned int room,
				      struct list_head *pDropped)
{
	struct GpioRequestNode *node, *next;
	unsigned int count = 0;
	unsigned long flags;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_for_each_entry_safe(node, next, &GpioRequestMgr_list, link) {
		if (node->order >= *pOrder)
			continue;
		*pOrder = node->order;
		GpioRequestMgr_copy(&copies[count], node);
		/* What is reported busy is exactly what stays. */
		if (pDropped) {
			copies[count].busy = !GpioRequestMgr_takeUnheld(node);
			if (!copies[count].busy) {
				GpioRequestMgr_unlink(node);
				list_add_tail(&node->link, pDropped);
			}
		}
		if (++count == room)
			break;
	}
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	return count;
}

/**
 * GpioRequestMgr_dropDeviceClaims() - unlink the claims that clear drops
 * @pDropped: receives the records, for the caller to retire
 *
 * Takes the claims made with caller kind 0 that nobody holds.
 *
 * Return: the number of records unlinked.
 */
unsigned int GpioRequestMgr_dropDeviceClaims(struct list_head *pDropped)
{
	struct GpioRequestNode *node, *next;
	unsigned int cleared = 0;
	unsigned long flags;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_for_each_entry_safe(node, next, &GpioRequestMgr_list, link) {
		if (node->claim.isKernel || !GpioRequestMgr_takeUnheld(node))
			continue;
		GpioRequestMgr_unlink(node);
		list_add_tail(&node->link, pDropped);
		cleared++;
	}
	GpioRequestMgr_seen.cleared += cleared;
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	if (cleared)
		QkGpioDrv_claimsChanged();
	return cleared;
}

/**
 * GpioRequestMgr_forgetAll() - start with an empty registry
 *
 * Records still registered are forgotten, not freed: their lines and
 * pin-mux claims stay claimed, and their handles name nothing any more.
 * The handle counter goes on. Does not sleep.
 */
void GpioRequestMgr_forgetAll(void)
{
	struct GpioRequestNode *node, *next;
	unsigned long flags;
	unsigned int pin;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	/* Self-linked, so that a holder that retires one later unlinks safely. */
	list_for_each_entry_safe(node, next, &GpioRequestMgr_list, link) {
		list_del_init(&node->link);
		list_del_init(&node->pinLink);
	}
	INIT_LIST_HEAD(&GpioRequestMgr_list);
	for (pin = 0; pin < ARRAY_SIZE(GpioRequestMgr_pins); pin++)
		INIT_LIST_HEAD(&GpioRequestMgr_pins[pin]);
	GpioRequestMgr_count = 0;
	GpioRequestMgr_generation++;
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	/*
	 * Their handles name nothing any more; the records are left alone.
	 * The XArray's lock is never taken under the registry lock.
	 */
	xa_destroy(&GpioRequestMgr_handles);
}
