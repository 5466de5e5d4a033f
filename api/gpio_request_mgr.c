// SPDX-License-Identifier: GPL-2.0
/*
 * The registry of line claims: one GpioRequestNode per claim. Every record
 * is in the registry list (newest first, for the dumps and the listing), in
 * the list of its pin (newest first, for the search by pin and owner) and
 * in the bucket of its handle, so that each lookup touches only the
 * records it may want.
 *
 * A record accounts for one line requested from the GPIO library and for
 * one pin-mux claim. Whoever unlinks a record for good gives both back and
 * frees it, outside the registry lock, since those calls may sleep: delete
 * when nobody holds the record, clear and teardown for the records they
 * drop, and a work item for a record whose last hold is dropped after
 * cancel ended it, because holders may not sleep.
 *
 * Log lines that describe records are written after the lock is dropped,
 * from copies taken under it: a console write may take milliseconds a line.
 */
#include <linux/atomic.h>
#include <linux/gpio.h>
#include <linux/hashtable.h>
#include <linux/list.h>
#include <linux/lockdep.h>
#include <linux/mm.h>
#include <linux/mutex.h>
#include <linux/printk.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include <linux/workqueue.h>
#include "gpio_demux.h"
#include "gpio_request_mgr.h"
#include "gpio_text.h"

#define GPIO_REQUEST_MGR_PINS	(QK_GPIO_GROUP_COUNT * QK_GPIO_LINES_PER_GROUP)
/* 64 buckets: handles count up, so 160 claims spread two or three a bucket. */
#define GPIO_REQUEST_MGR_HASH_BITS	6

/* The tag of the records that print and teardown dump. */
#define GPIO_REQUEST_MGR_DUMP_TAG	"GpioRequestMgr_destroy()"
/* Records copied per section of the lock by the dumps, on the stack. */
#define GPIO_REQUEST_MGR_BATCH	4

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
 * Protects the registry list, the pin lists, the handle buckets, the link
 * and ended fields of every record in them, the retire list and the
 * counters below. It masks local interrupts, so nothing that may sleep runs
 * under it; frees do.
 */
static DEFINE_SPINLOCK(GpioRequestMgr_lock);
static LIST_HEAD(GpioRequestMgr_list);
static struct list_head GpioRequestMgr_pins[GPIO_REQUEST_MGR_PINS];
static DEFINE_HASHTABLE(GpioRequestMgr_handles, GPIO_REQUEST_MGR_HASH_BITS);
static unsigned int GpioRequestMgr_count;
static u32 GpioRequestMgr_lastHandle;
/* Counts the records inserted: each record's @order, newest highest. */
static u64 GpioRequestMgr_inserted;
/* Changes whenever a record comes, goes or ends. */
static u32 GpioRequestMgr_generation;
static struct GpioRequestChanges GpioRequestMgr_seen;
/* Records whose last hold was dropped after cancel, waiting for the work. */
static LIST_HEAD(GpioRequestMgr_retiring);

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
	return group * QK_GPIO_LINES_PER_GROUP + num;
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
	return &GpioRequestMgr_pins[group * QK_GPIO_LINES_PER_GROUP + num];
}

/* Ended records included: their handles are still taken. */
static struct GpioRequestNode *GpioRequestMgr_byHandle(u32 handle)
{
	struct GpioRequestNode *node;

	lockdep_assert_held(&GpioRequestMgr_lock);

	hash_for_each_possible(GpioRequestMgr_handles, node, handleLink,
			       handle)
		if (node->claim.req.handle == handle)
			return node;
	return NULL;
}

static struct GpioRequestNode *GpioRequestMgr_lookup(u32 handle)
{
	struct GpioRequestNode *node = GpioRequestMgr_byHandle(handle);

	return node && !node->ended ? node : NULL;
}

/*
 * Handles count up from 1 and are never 0. After the counter wraps, values
 * still carried by a record are skipped, so a handle is unique in the
 * registry and an old handle does not name a newer claim for 2^32 claims.
 */
static u32 GpioRequestMgr_newHandle(void)
{
	lockdep_assert_held(&GpioRequestMgr_lock);

	do {
		GpioRequestMgr_lastHandle++;
	} while (!GpioRequestMgr_lastHandle ||
		 GpioRequestMgr_byHandle(GpioRequestMgr_lastHandle));

	return GpioRequestMgr_lastHandle;
}

/* Takes a record out of the registry; one that init forgot is in no list. */
static void GpioRequestMgr_unlink(struct GpioRequestNode *node)
{
	lockdep_assert_held(&GpioRequestMgr_lock);

	if (list_empty(&node->link))
		return;
	list_del(&node->link);
	list_del(&node->pinLink);
	hash_del(&node->handleLink);
	GpioRequestMgr_count--;
	GpioRequestMgr_generation++;
}

/* Gives back the line and the pin-mux claim of an unlinked record. */
static void GpioRequestMgr_retire(struct GpioRequestNode *node)
{
	lockdep_assert_held(&GpioRequestMgr_claimLock);

	gpio_free(desc_to_gpio(node->desc));
	GpioDemux_cancelDemux(&node->claim.req);
	kfree(node);
}

static void GpioRequestMgr_retireAll(struct list_head *pDropped)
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

static void GpioRequestMgr_copy(struct GpioClaimCopy *copy,
				const struct GpioRequestNode *node)
{
	copy->claim = node->claim;
	copy->ended = node->ended;
	copy->busy = atomic_read(&node->busyCount) > 0;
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
 * Gives the record a fresh handle, stored in @node->claim.req.handle.
 *
 * Return: the record's handle.
 */
u32 GpioRequestMgr_insert(struct GpioRequestNode *node)
{
	unsigned long flags;
	u32 handle;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	handle = GpioRequestMgr_newHandle();
	node->claim.req.handle = handle;
	node->order = ++GpioRequestMgr_inserted;
	list_add(&node->link, &GpioRequestMgr_list);
	list_add(&node->pinLink,
		 GpioRequestMgr_pinList(node->claim.req.group,
					node->claim.req.num));
	hash_add(GpioRequestMgr_handles, &node->handleLink, handle);
	GpioRequestMgr_count++;
	GpioRequestMgr_generation++;
	GpioRequestMgr_seen.claimed++;
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	QkGpioDrv_claimsChanged();
	return handle;
}

/**
 * GpioRequestMgr_acquire() - take a hold on the claim that has a handle
 * @handle: the claim's handle
 *
 * A held record is not freed until the hold is dropped with
 * GpioRequestMgr_release(). Claims that cancel has ended are not found.
 * Does not sleep.
 *
 * Return: the record, or NULL if no claim has this handle.
 */
struct GpioRequestNode *GpioRequestMgr_acquire(u32 handle)
{
	struct GpioRequestNode *node;
	unsigned long flags;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	node = GpioRequestMgr_lookup(handle);
	if (node)
		atomic_inc(&node->busyCount);
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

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
 * it: a work item gives back the line and the pin-mux claim and frees the
 * record. Does not sleep.
 */
void GpioRequestMgr_release(struct GpioRequestNode *node)
{
	unsigned long flags;

	/* The last hold is dropped under the lock, where delete reads it. */
	if (!atomic_dec_and_lock_irqsave(&node->busyCount, &GpioRequestMgr_lock,
					 flags))
		return;

	if (!node->ended) {
		spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
		return;
	}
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
	if (atomic_read(&node->busyCount) > 0) {
		GpioRequestMgr_copy(&busy, node);
		spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
		QkGpioDrv_claimsChanged();

		printk(KERN_DEFAULT "at GpioRequestMgr_delete() Failed, ReqNode is Busy.\n");
		GpioRequestNode_print("GpioRequestMgr_delete()", &busy.claim);
		return;
	}
	GpioRequestMgr_unlink(node);
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	QkGpioDrv_claimsChanged();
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

u32 GpioRequestMgr_currentGeneration(void)
{
	unsigned long flags;
	u32 generation;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	generation = GpioRequestMgr_generation;
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	return generation;
}

/*
 * The dumps copy the registry a few records at a time, on the stack, so
 * that they need no memory and print nothing under the lock. @pOrder is
 * where the last batch ended: U64_MAX at first. Copies up to @room records
 * older than that, newest first; with @pDropped, the records that nobody
 * holds are unlinked onto it in the same pass, so what is printed and
 * what is dropped agree.
 *
 * Return: the number of records copied, 0 at the end.
 */
static unsigned int GpioRequestMgr_copyBatch(u64 *pOrder,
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
		if (pDropped && !copies[count].busy) {
			GpioRequestMgr_unlink(node);
			list_add_tail(&node->link, pDropped);
		}
		if (++count == room)
			break;
	}
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	return count;
}

/**
 * QkGpioApi_init() - start with an empty registry
 *
 * Records still registered are forgotten, not freed: their lines and
 * pin-mux claims stay claimed. Handles keep counting, so none of theirs
 * names a later claim.
 *
 * Return: 0.
 */
int QkGpioApi_init(void)
{
	struct GpioRequestNode *node, *next;
	unsigned long flags;
	unsigned int pin;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	/* Self-linked, so that a holder that retires one later unlinks safely. */
	list_for_each_entry_safe(node, next, &GpioRequestMgr_list, link) {
		list_del_init(&node->link);
		list_del_init(&node->pinLink);
		hash_del(&node->handleLink);
	}
	INIT_LIST_HEAD(&GpioRequestMgr_list);
	for (pin = 0; pin < GPIO_REQUEST_MGR_PINS; pin++)
		INIT_LIST_HEAD(&GpioRequestMgr_pins[pin]);
	GpioRequestMgr_count = 0;
	GpioRequestMgr_generation++;
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	return 0;
}

/**
 * QkGpioApi_destroy() - tear the registry down
 *
 * Each record that nobody holds is logged, its line and pin-mux claim are
 * given back and it is freed. Held records are reported and stay. Waits
 * for the retires that holders left to the work item. May sleep.
 *
 * Return: 0.
 */
int QkGpioApi_destroy(void)
{
	struct GpioClaimCopy copies[GPIO_REQUEST_MGR_BATCH];
	unsigned int count, i;
	u64 order = U64_MAX;
	LIST_HEAD(dropped);

	mutex_lock(&GpioRequestMgr_claimLock);
	for (;;) {
		count = GpioRequestMgr_copyBatch(&order, copies,
						 ARRAY_SIZE(copies), &dropped);
		if (!count)
			break;
		for (i = 0; i < count; i++) {
			if (copies[i].busy)
				printk(KERN_DEFAULT "at GpioRequestMgr_destroy() Failed, ReqNode is Busy.\n");
			GpioRequestNode_print(GPIO_REQUEST_MGR_DUMP_TAG,
					      &copies[i].claim);
		}
	}
	GpioRequestMgr_retireAll(&dropped);
	mutex_unlock(&GpioRequestMgr_claimLock);

	/* The work takes the claims lock. */
	flush_work(&GpioRequestMgr_retireWork);
	return 0;
}

/**
 * QkGpioApi_print() - log every claim, newest first
 *
 * Return: 0.
 */
int QkGpioApi_print(void)
{
	struct GpioClaimCopy copies[GPIO_REQUEST_MGR_BATCH];
	unsigned int count, i;
	u64 order = U64_MAX;

	for (;;) {
		count = GpioRequestMgr_copyBatch(&order, copies,
						 ARRAY_SIZE(copies), NULL);
		if (!count)
			break;
		for (i = 0; i < count; i++)
			GpioRequestNode_print(GPIO_REQUEST_MGR_DUMP_TAG,
					      &copies[i].claim);
	}
	return 0;
}

/**
 * QkGpioApi_clear() - drop the claims made with caller kind 0
 *
 * Their lines and pin-mux claims are given back. Held records stay, and so
 * do the claims of other caller kinds. Logs nothing. May sleep.
 *
 * Return: 0.
 */
int QkGpioApi_clear(void)
{
	struct GpioRequestNode *node, *next;
	unsigned int cleared = 0;
	unsigned long flags;
	LIST_HEAD(dropped);

	mutex_lock(&GpioRequestMgr_claimLock);
	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_for_each_entry_safe(node, next, &GpioRequestMgr_list, link) {
		if (node->claim.isKernel || atomic_read(&node->busyCount) > 0)
			continue;
		GpioRequestMgr_unlink(node);
		list_add_tail(&node->link, &dropped);
		cleared++;
	}
	GpioRequestMgr_seen.cleared += cleared;
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	if (cleared)
		QkGpioDrv_claimsChanged();
	GpioRequestMgr_retireAll(&dropped);
	mutex_unlock(&GpioRequestMgr_claimLock);
	return 0;
}
