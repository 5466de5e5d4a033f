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
 * it: a retire removes the handle, gives both back, posts the change and
 * frees the record after a grace period, outside the registry lock, since
 * those calls may sleep. Line operations that do not sleep use a record
 * under RCU without holding it, so a retire comes a grace period after the
 * claim ended. Cancel, clear and teardown wait for it and retire the
 * records they drop before they return: where RCU is of the
 * single-processor kind without preemption (the board's target) a grace
 * period passes at once, and elsewhere an expedited one is short. A work
 * item retires a record whose last hold an operation dropped, because
 * operations may not sleep, unless a request of a line comes first: it
 * waits for the grace period, shortly and without the claims lock, and
 * retires what is pending itself.
 *
 * Every change is numbered and queued to the open watches of the claims
 * (gpio_claim_events.c) under the registry lock: a claim as it is listed,
 * a change that gives a line back once the line and its pin-mux claim are
 * back. All changes but what QkGpioApi_init() forgets are made under the
 * claims lock as well, which a watch takes to start from the claims as
 * they stand.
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
#include <linux/timekeeping.h>
#include <linux/workqueue.h>
#include <linux/xarray.h>
#include "gpio_claim_events.h"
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
 * Protects the registry list, the pin lists, the link, seq and ended
 * fields of every record in them, the retire list, the count of records,
 * the count of changes and the list of watches below. It masks local
 * interrupts, so nothing that may sleep runs under it. Line operations do
 * not take it, except to unlink a record whose last hold they drop.
 */
static DEFINE_SPINLOCK(GpioRequestMgr_lock);
static LIST_HEAD(GpioRequestMgr_list);
static struct list_head GpioRequestMgr_pins[QK_GPIO_LINE_COUNT];
static unsigned int GpioRequestMgr_count;
/* Records whose last hold was dropped after cancel, waiting for a retire. */
static LIST_HEAD(GpioRequestMgr_retiring);
/* The records ever put there: each record's @retireTicket. */
static u64 GpioRequestMgr_retireTickets;
/* The number of the last change; the first change after load is 1. */
static u64 GpioRequestMgr_seq;
/* The open watches, which every change is queued to. */
static LIST_HEAD(GpioRequestMgr_watches);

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
}

/* Under the registry lock: numbers a change and queues it to every watch. */
static u64 GpioRequestMgr_postLocked(enum GpioClaimEventKind kind,
				     const struct GpioClaim *claim, bool held,
				     u64 time)
{
	struct GpioClaimWatch *watch;
	struct GpioClaimEvent event;

	lockdep_assert_held(&GpioRequestMgr_lock);

	GpioRequestMgr_seq++;
	if (list_empty(&GpioRequestMgr_watches))
		return GpioRequestMgr_seq;

	event.seq = GpioRequestMgr_seq;
	event.time = time;
	event.claim = *claim;
	event.count = 0;
	event.kind = kind;
	event.held = held;
	list_for_each_entry(watch, &GpioRequestMgr_watches, link)
		GpioClaimWatch_queue(watch, &event);
	return event.seq;
}

static void GpioRequestMgr_post(enum GpioClaimEventKind kind,
				const struct GpioClaim *claim, bool held)
{
	unsigned long flags;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	GpioRequestMgr_postLocked(kind, claim, held, ktime_get_real_ns());
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
}

/*
 * Gives back the handle, the line and the pin-mux claim of an unlinked
 * record that nobody holds, posts the change as @kind, and frees the
 * record once the lookups that may still see it are over.
 */
static void GpioRequestMgr_retire(struct GpioRequestNode *node,
				  enum GpioClaimEventKind kind)
{
	lockdep_assert_held(&GpioRequestMgr_claimLock);

	trace_qk_gpio_retire(&node->claim.req, node->claim.isKernel, 0, 0);
	xa_erase(&GpioRequestMgr_handles, node->claim.req.handle);
	gpio_free(desc_to_gpio(node->desc));
	GpioDemux_cancelDemux(&node->claim.req);
	GpioRequestMgr_post(kind, &node->claim, false);
	kfree_rcu(node, rcu);
}

/**
 * GpioRequestMgr_retireAll() - retire records that were unlinked together
 * @pDropped: the records, linked through their @link
 * @kind: the change that each retire posts
 *
 * Their claims have ended: once no line operation can still use them,
 * their lines and pin-mux claims are given back. The caller holds the
 * claims lock. May sleep.
 */
void GpioRequestMgr_retireAll(struct list_head *pDropped,
			      enum GpioClaimEventKind kind)
{
	struct GpioRequestNode *node, *next;

	lockdep_assert_held(&GpioRequestMgr_claimLock);

	if (list_empty(pDropped))
		return;
	synchronize_rcu_expedited();
	list_for_each_entry_safe(node, next, pDropped, link) {
		list_del(&node->link);
		GpioRequestMgr_retire(node, kind);
	}
}

/**
 * GpioRequestMgr_awaitRetires() - let a grace period pass for pending retires
 *
 * Called before the claims lock is taken: the wait is an expedited grace
 * period, and only when a retire is pending. May sleep.
 *
 * Return: the ticket of the last record that may now be retired, for
 * GpioRequestMgr_retireAwaited().
 */
u64 GpioRequestMgr_awaitRetires(void)
{
	unsigned long flags;
	bool pending;
	u64 upTo;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	pending = !list_empty(&GpioRequestMgr_retiring);
	upTo = GpioRequestMgr_retireTickets;
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	if (pending)
		synchronize_rcu_expedited();
	return upTo;
}

/**
 * GpioRequestMgr_retireAwaited() - retire what waited for a grace period
 * @upTo: the ticket that GpioRequestMgr_awaitRetires() returned
 *
 * Gives back the lines of the ended claims left to a later retire before
 * the grace period, so that a request of such a line finds it free. The
 * caller holds the claims lock. May sleep.
 */
void GpioRequestMgr_retireAwaited(u64 upTo)
{
	struct GpioRequestNode *node, *next;
	unsigned long flags;
	LIST_HEAD(retiring);

	lockdep_assert_held(&GpioRequestMgr_claimLock);

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_for_each_entry_safe(node, next, &GpioRequestMgr_retiring, link) {
		if (node->retireTicket > upTo)
			break;
		list_move_tail(&node->link, &retiring);
	}
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	list_for_each_entry_safe(node, next, &retiring, link) {
		list_del(&node->link);
		GpioRequestMgr_retire(node, GPIO_CLAIM_RELEASED);
	}
}

static void GpioRequestMgr_retireLater(struct work_struct __always_unused *work)
{
	unsigned long flags;
	u64 upTo;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	upTo = GpioRequestMgr_retireTickets;
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
	synchronize_rcu();

	mutex_lock(&GpioRequestMgr_claimLock);
	GpioRequestMgr_retireAwaited(upTo);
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

	res = xa_alloc_cyclic(&GpioRequestMgr_handles, &handle, NULL,
			      XA_LIMIT(1, U32_MAX), &GpioRequestMgr_nextHandle,
			      GFP_KERNEL);
	if (res < 0)
		return -ENOMEM;

	node->claim.req.handle = handle;
	node->time = ktime_get_real_ns();
	atomic_set(&node->holds, 1);
	/*
	 * The reserved entry needs no memory, so this cannot fail. Nothing
	 * that ends a claim can find the record before it is listed: cancel
	 * waits for the claims lock.
	 */
	xa_store(&GpioRequestMgr_handles, handle, node, GFP_KERNEL);

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	node->seq = GpioRequestMgr_postLocked(GPIO_CLAIM_CLAIMED, &node->claim,
					      false, node->time);
	list_add(&node->link, &GpioRequestMgr_list);
	list_add(&node->pinLink,
		 GpioRequestMgr_pinList(node->claim.req.group,
					node->claim.req.num));
	GpioRequestMgr_count++;
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
	return 0;
}

/**
 * GpioRequestMgr_lookupRcu() - find the claim that has a handle, under RCU
 * @handle: the claim's handle
 *
 * The caller is in an RCU read section and uses the record there only:
 * its line stays requested until a grace period after cancel ended it.
 * Takes no lock and no hold, and does not sleep.
 *
 * Return: the record, or NULL if no claim has this handle or cancel has
 * ended it.
 */
struct GpioRequestNode *GpioRequestMgr_lookupRcu(u32 handle)
{
	struct GpioRequestNode *node;

	RCU_LOCKDEP_WARN(!rcu_read_lock_held(),
			 "GpioRequestMgr_lookupRcu() outside an RCU read section");

	node = xa_load(&GpioRequestMgr_handles, handle);
	return node && !READ_ONCE(node->ended) ? node : NULL;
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
 * pin-mux claim, posts the release and frees the record. Only that takes
 * the registry lock. Does not sleep.
 */
void GpioRequestMgr_release(struct GpioRequestNode *node)
{
	unsigned long flags;

	/* The registry's own hold goes first: the count reaches 0 only after cancel. */
	if (!atomic_dec_and_test(&node->holds))
		return;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	GpioRequestMgr_unlink(node);
	node->retireTicket = ++GpioRequestMgr_retireTickets;
	list_add_tail(&node->link, &GpioRequestMgr_retiring);
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	schedule_work(&GpioRequestMgr_retireWork);
}

/**
 * GpioRequestMgr_delete() - end the claim that has a handle
 * @handle: the claim's handle
 *
 * The claim is no longer found. If nobody holds it, its line and pin-mux
 * claim are given back once no line operation can still use them
 * (GpioRequestMgr_retireAll()); otherwise the refusal is logged and the
 * last holder retires it. The cancel is posted after the line was given
 * back, or at once if a holder keeps it. The caller holds the claims lock
 * (GpioRequestMgr_lockClaims()).
 */
void GpioRequestMgr_delete(u32 handle)
{
	struct GpioRequestNode *node;
	struct GpioClaimCopy busy;
	unsigned long flags;
	LIST_HEAD(ended);

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	node = GpioRequestMgr_lookup(handle);
	if (!node) {
		spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
		return;
	}
	WRITE_ONCE(node->ended, true);
	/* The registry's hold: whoever drops the last one retires. */
	if (!atomic_dec_and_test(&node->holds)) {
		GpioRequestMgr_copy(&busy, node);
		GpioRequestMgr_postLocked(GPIO_CLAIM_CANCELLED, &node->claim,
					  true, ktime_get_real_ns());
		spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
		trace_qk_gpio_cancel(&busy.claim.req, busy.claim.isKernel, 1, 0);

		printk(KERN_DEFAULT "at GpioRequestMgr_delete() Failed, ReqNode is Busy.\n");
		GpioRequestNode_print("GpioRequestMgr_delete()", &busy.claim);
		return;
	}
	GpioRequestMgr_unlink(node);
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	trace_qk_gpio_cancel(&node->claim.req, node->claim.isKernel, 0, 0);
	list_add(&node->link, &ended);
	GpioRequestMgr_retireAll(&ended, GPIO_CLAIM_CANCELLED);
}

/**
 * GpioRequestMgr_snapshot() - copy every record, newest first
 * @snap: receives the copies; free them with GpioRequestMgr_freeSnapshot()
 *
 * The copies are sized outside the lock, and sized again if records came
 * meanwhile; their memory is charged to the caller. May sleep.
 *
 * Return: true if the copy was made, false if no memory was left.
 */
bool GpioRequestMgr_snapshot(struct GpioRequestSnapshot *snap)
{
	struct GpioRequestNode *node;
	struct GpioClaimCopy *copies;
	unsigned int room;
	unsigned long flags;

	room = max(GpioRequestMgr_claimCount(), 1U);
	copies = kvmalloc_array(room, sizeof(*copies), GFP_KERNEL_ACCOUNT);
	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	while (copies && GpioRequestMgr_count > room) {
		room = GpioRequestMgr_count;
		spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
		kvfree(copies);
		copies = kvmalloc_array(room, sizeof(*copies),
					GFP_KERNEL_ACCOUNT);
		spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	}
	if (!copies) {
		spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
		return false;
	}

	snap->count = 0;
	list_for_each_entry(node, &GpioRequestMgr_list, link)
		GpioRequestMgr_copy(&copies[snap->count++], node);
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

/**
 * GpioRequestMgr_claimCount() - the number of records in the registry
 *
 * Return: the number, which may change as soon as it is read.
 */
unsigned int GpioRequestMgr_claimCount(void)
{
	return READ_ONCE(GpioRequestMgr_count);
}

/* Under the registry lock: queues a present record of a claim. */
static void GpioRequestMgr_present(struct GpioClaimWatch *watch,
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

	GpioClaimWatch_queue(watch, &event);
}

/*
 * Under the registry lock: queues, oldest first, a present record of each
 * record waiting for its retire whose claim came after @after and before
 * @before. There are seldom any.
 */
static u64 GpioRequestMgr_presentRetiring(struct GpioClaimWatch *watch,
					  u64 after, u64 before)
{
	struct GpioRequestNode *node, *next;

	lockdep_assert_held(&GpioRequestMgr_lock);

	for (;;) {
		next = NULL;
		list_for_each_entry(node, &GpioRequestMgr_retiring, link)
			if (node->seq > after && node->seq < before &&
			    (!next || node->seq < next->seq))
				next = node;
		if (!next)
			return after;
		GpioRequestMgr_present(watch, next, true);
		after = next->seq;
	}
}

/**
 * GpioRequestMgr_watch() - queue every change to a watch from now on
 * @watch: a new watch
 *
 * Its queue starts with a present record per claim, oldest first, and a
 * synced record: the changes before it made exactly these claims. Claims
 * cancelled while an operation held them, whose release is still to come,
 * are present with @held set. May sleep.
 */
void GpioRequestMgr_watch(struct GpioClaimWatch *watch)
{
	struct GpioClaimEvent synced = { .kind = GPIO_CLAIM_SYNCED };
	struct GpioRequestNode *node;
	unsigned long flags;
	u64 seq = 0;

	/* Changes that gave lines back are posted by now. */
	mutex_lock(&GpioRequestMgr_claimLock);
	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_for_each_entry_reverse(node, &GpioRequestMgr_list, link) {
		seq = GpioRequestMgr_presentRetiring(watch, seq, node->seq);
		GpioRequestMgr_present(watch, node, node->ended);
		seq = node->seq;
	}
	GpioRequestMgr_presentRetiring(watch, seq, U64_MAX);
	synced.seq = GpioRequestMgr_seq;
	GpioClaimWatch_queue(watch, &synced);
	list_add_tail(&watch->link, &GpioRequestMgr_watches);
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
	mutex_unlock(&GpioRequestMgr_claimLock);
}

/**
 * GpioRequestMgr_unwatch() - queue no more changes to a watch
 * @watch: the watch
 */
void GpioRequestMgr_unwatch(struct GpioClaimWatch *watch)
{
	unsigned long flags;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_del(&watch->link);
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
}

/**
 * GpioRequestMgr_copyBatch() - copy a few records, newest first
 * @pSeq: where the last batch ended: U64_MAX at first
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
unsigned int GpioRequestMgr_copyBatch(u64 *pSeq,
				      struct GpioClaimCopy *copies,
				      unsigned int room,
				      struct list_head *pDropped)
{
	struct GpioRequestNode *node, *next;
	unsigned int count = 0;
	unsigned long flags;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_for_each_entry_safe(node, next, &GpioRequestMgr_list, link) {
		if (node->seq >= *pSeq)
			continue;
		*pSeq = node->seq;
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
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	return cleared;
}

/**
 * GpioRequestMgr_forgetAll() - start with an empty registry
 *
 * Records still registered are forgotten, not freed: their lines and
 * pin-mux claims stay claimed, and their handles name nothing any more.
 * Each claim that had not ended is posted as forgotten. The handle counter
 * goes on. Does not sleep.
 */
void GpioRequestMgr_forgetAll(void)
{
	struct GpioRequestNode *node, *next;
	unsigned long flags;
	unsigned int pin;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	/* Self-linked, so that a holder that retires one later unlinks safely. */
	list_for_each_entry_safe_reverse(node, next, &GpioRequestMgr_list,
					 link) {
		list_del_init(&node->link);
		list_del_init(&node->pinLink);
		if (!node->ended)
			GpioRequestMgr_postLocked(GPIO_CLAIM_FORGOTTEN,
						  &node->claim, false,
						  ktime_get_real_ns());
	}
	INIT_LIST_HEAD(&GpioRequestMgr_list);
	for (pin = 0; pin < ARRAY_SIZE(GpioRequestMgr_pins); pin++)
		INIT_LIST_HEAD(&GpioRequestMgr_pins[pin]);
	GpioRequestMgr_count = 0;
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	/*
	 * Their handles name nothing any more; the records are left alone.
	 * The XArray's lock is never taken under the registry lock.
	 */
	xa_destroy(&GpioRequestMgr_handles);
}
