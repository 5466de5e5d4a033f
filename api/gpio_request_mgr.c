// SPDX-License-Identifier: GPL-2.0
/*
 * The registry of line claims: one GpioRequestNode per claim, newest first.
 *
 * A record accounts for one line requested from the GPIO library and for
 * one pin-mux claim. Whoever unlinks a record for good gives both back and
 * frees it, outside the registry lock, since those calls may sleep: delete
 * when nobody holds the record, the last holder of a record that cancel has
 * ended meanwhile, clear and teardown for the records they drop.
 */
#include <linux/atomic.h>
#include <linux/gpio.h>
#include <linux/list.h>
#include <linux/lockdep.h>
#include <linux/printk.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include "gpio_demux.h"
#include "gpio_map_num.h"
#include "gpio_request_mgr.h"

/*
 * Protects GpioRequestMgr_list, the link and ended fields of every record in
 * it, and GpioRequestMgr_lastHandle. It masks local interrupts, so nothing
 * that may sleep runs under it; frees and log lines do.
 */
static DEFINE_SPINLOCK(GpioRequestMgr_lock);
static LIST_HEAD(GpioRequestMgr_list);
/* Not static only so that tests can bring the counter near its wrap. */
u32 GpioRequestMgr_lastHandle;

static struct GpioRequestNode *GpioRequestMgr_lookup(u32 handle)
{
	struct GpioRequestNode *node;

	lockdep_assert_held(&GpioRequestMgr_lock);

	list_for_each_entry(node, &GpioRequestMgr_list, link)
		if (node->req.handle == handle && !node->ended)
			return node;
	return NULL;
}

static bool GpioRequestMgr_handleInUse(u32 handle)
{
	struct GpioRequestNode *node;

	lockdep_assert_held(&GpioRequestMgr_lock);

	list_for_each_entry(node, &GpioRequestMgr_list, link)
		if (node->req.handle == handle)
			return true;
	return false;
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
		 GpioRequestMgr_handleInUse(GpioRequestMgr_lastHandle));

	return GpioRequestMgr_lastHandle;
}

/* Gives back the line and the pin-mux claim of an unlinked record. */
static void GpioRequestMgr_retire(struct GpioRequestNode *node)
{
	might_sleep();

	if (GpioPin_inRange(node->req.group, node->req.num))
		gpio_free(GpioMapNum(node->req.group, node->req.num));
	GpioDemux_cancelDemux(&node->req);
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
	struct GpioRequestNode *node;
	unsigned long flags;
	bool found = false;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_for_each_entry(node, &GpioRequestMgr_list, link) {
		if (node->ended || node->req.group != pReqInfo->group ||
		    node->req.num != pReqInfo->num)
			continue;
		if (!strcasecmp(node->req.aOwnerName, pReqInfo->aOwnerName)) {
			*pHandle = node->req.handle;
			found = true;
			break;
		}
		printk(KERN_DEFAULT "@GpioRequestMgr_find(), Conflict, Gpio%d_%d, OwnerName(Old vs New):%s vs %s\n",
		       pReqInfo->group, pReqInfo->num,
		       node->req.aOwnerName, pReqInfo->aOwnerName);
		GpioRequestNode_print("GpioRequestMgr_find()", node);
	}
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	return found;
}

/**
 * GpioRequestMgr_insert() - register a complete record at the front
 * @node: a filled record that is in no list
 *
 * Gives the record a fresh handle, stored in @node->req.handle.
 *
 * Return: the record's handle.
 */
u32 GpioRequestMgr_insert(struct GpioRequestNode *node)
{
	unsigned long flags;
	u32 handle;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	handle = GpioRequestMgr_newHandle();
	node->req.handle = handle;
	list_add(&node->link, &GpioRequestMgr_list);
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	return handle;
}

/**
 * GpioRequestMgr_acquire() - take a hold on the claim that has a handle
 * @handle: the claim's handle
 *
 * A held record is not freed until the hold is dropped with
 * GpioRequestMgr_release(). Claims that cancel has ended are not found.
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
 * GpioRequestMgr_release() - drop a hold taken by GpioRequestMgr_acquire()
 * @node: the held record
 *
 * Dropping the last hold of a claim that was cancelled meanwhile retires it:
 * the line and the pin-mux claim are given back and the record is freed.
 * Only then may this sleep.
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
	list_del(&node->link);
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	GpioRequestMgr_retire(node);
}

/**
 * GpioRequestMgr_delete() - end the claim that has a handle
 * @handle: the claim's handle
 *
 * The claim is no longer found. If nobody holds it, its line and pin-mux
 * claim are given back and the record is freed now; otherwise the refusal
 * is logged and the last holder retires it.
 */
void GpioRequestMgr_delete(u32 handle)
{
	struct GpioRequestNode *node;
	unsigned long flags;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	node = GpioRequestMgr_lookup(handle);
	if (!node) {
		spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
		return;
	}
	node->ended = true;
	if (atomic_read(&node->busyCount) > 0) {
		printk(KERN_DEFAULT "at GpioRequestMgr_delete() Failed, ReqNode is Busy.\n");
		GpioRequestNode_print("GpioRequestMgr_delete()", node);
		spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
		return;
	}
	list_del(&node->link);
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	GpioRequestMgr_retire(node);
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

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	/* Self-linked, so that a holder that retires one later unlinks safely. */
	list_for_each_entry_safe(node, next, &GpioRequestMgr_list, link)
		list_del_init(&node->link);
	INIT_LIST_HEAD(&GpioRequestMgr_list);
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	return 0;
}

/**
 * QkGpioApi_destroy() - tear the registry down
 *
 * Each record that nobody holds is logged, its line and pin-mux claim are
 * given back and it is freed. Held records are reported and stay.
 *
 * Return: 0.
 */
int QkGpioApi_destroy(void)
{
	struct GpioRequestNode *node, *next;
	unsigned long flags;
	LIST_HEAD(dropped);

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_for_each_entry_safe(node, next, &GpioRequestMgr_list, link) {
		if (atomic_read(&node->busyCount) > 0) {
			printk(KERN_DEFAULT "at GpioRequestMgr_destroy() Failed, ReqNode is Busy.\n");
			GpioRequestNode_print("GpioRequestMgr_destroy()", node);
			continue;
		}
		GpioRequestNode_print("GpioRequestMgr_destroy()", node);
		list_move_tail(&node->link, &dropped);
	}
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	GpioRequestMgr_retireAll(&dropped);
	return 0;
}

/**
 * QkGpioApi_print() - log every claim, newest first
 *
 * Return: 0.
 */
int QkGpioApi_print(void)
{
	struct GpioRequestNode *node;
	unsigned long flags;

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_for_each_entry(node, &GpioRequestMgr_list, link)
		GpioRequestNode_print("GpioRequestMgr_destroy()", node);
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	return 0;
}

/**
 * QkGpioApi_clear() - drop the claims made with caller kind 0
 *
 * Their lines and pin-mux claims are given back. Held records stay, and so
 * do the claims of other caller kinds. Logs nothing.
 *
 * Return: 0.
 */
int QkGpioApi_clear(void)
{
	struct GpioRequestNode *node, *next;
	unsigned long flags;
	LIST_HEAD(dropped);

	spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	list_for_each_entry_safe(node, next, &GpioRequestMgr_list, link)
		if (!node->isKernel && atomic_read(&node->busyCount) <= 0)
			list_move_tail(&node->link, &dropped);
	spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);

	GpioRequestMgr_retireAll(&dropped);
	return 0;
}
