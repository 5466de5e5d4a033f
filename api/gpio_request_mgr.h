/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The registry of line claims: the records, their handles and holds, the
 * record dump and the pin mapping. QkGpioApi_init(), QkGpioApi_destroy(),
 * QkGpioApi_print() and QkGpioApi_clear() are its registry-wide entry
 * points.
 */
#ifndef QK_GPIO_REQUEST_MGR_H
#define QK_GPIO_REQUEST_MGR_H

#include <linux/atomic.h>
#include <linux/list.h>
#include <linux/sched.h>
#include <linux/types.h>
#include "qk_gpio.h"

struct gpio_desc;

/**
 * struct GpioClaim - what a claim keeps of its request
 * @req: the caller's request as it stood when the claim was made; carries
 *	the claim's handle and a zero-terminated owner name
 * @tgid: thread-group id of the requesting task
 * @pid: id of the requesting task
 * @process: command name of the requesting task
 * @isKernel: caller kind passed to the request
 *
 * A plain value: the registry copies it out under its lock for the dumps
 * and the listing, which are written after the lock is dropped.
 */
struct GpioClaim {
	struct GpioRequestInfo req;
	s32 tgid;
	s32 pid;
	char process[TASK_COMM_LEN];
	int isKernel;
};

/**
 * struct GpioRequestNode - one claim in the registry
 * @claim: the request and its caller
 * @desc: the descriptor of the claim's line, kept from the request
 * @link: position in the registry, newest first
 * @pinLink: position among the records of the same pin, newest first
 * @handleLink: position in the bucket of the claim's handle
 * @order: when the record was inserted: a later record's is higher
 * @busyCount: number of holds taken by operations under way
 * @ended: set once by cancel; an ended claim is found by nobody and is
 *	retired by whoever drops its last hold
 *
 * @link, @pinLink, @handleLink, @order and @ended are protected by the
 * registry lock. @busyCount is raised only under that lock and its last hold is
 * dropped under it; a holder may read @ended without the lock, with
 * READ_ONCE(). @claim and @desc are written before the record is
 * inserted and never change afterwards, so a holder reads them without the
 * lock.
 */
struct GpioRequestNode {
	struct GpioClaim claim;
	struct gpio_desc *desc;
	struct list_head link;
	struct list_head pinLink;
	struct hlist_node handleLink;
	u64 order;
	atomic_t busyCount;
	bool ended;
};

/**
 * struct GpioClaimCopy - a record as it stood under the registry lock
 * @claim: the claim
 * @ended: cancel has ended it while an operation still holds it
 * @busy: an operation held it
 */
struct GpioClaimCopy {
	struct GpioClaim claim;
	bool ended;
	bool busy;
};

/**
 * struct GpioRequestSnapshot - copies of every record, newest first
 * @copies: @count copies
 * @count: the number of records
 * @generation: the registry's generation when they were copied
 */
struct GpioRequestSnapshot {
	struct GpioClaimCopy *copies;
	unsigned int count;
	u32 generation;
};

/**
 * struct GpioRequestChanges - the registry's changes since load
 * @claimed: claims made; a request that joins a claim makes none
 * @cancelled: claims ended by cancel
 * @released: claims given back at their last hold, after cancel ended them
 * @cleared: claims dropped by clear
 */
struct GpioRequestChanges {
	u64 claimed;
	u64 cancelled;
	u64 released;
	u64 cleared;
};

/* Both coordinates are unsigned: 2^31 and above are simply out of range. */
static inline bool GpioPin_inRange(u32 group, u32 num)
{
	return group < QK_GPIO_GROUP_COUNT && num < QK_GPIO_LINES_PER_GROUP;
}

int GpioMapNum(u32 group, u32 num);
void GpioRequestNode_print(const char *pTag, const struct GpioClaim *claim);

void GpioRequestMgr_lockClaims(void);
void GpioRequestMgr_unlockClaims(void);
bool GpioRequestMgr_find(const struct GpioRequestInfo *pReqInfo,
			 u32 *pHandle);
u32 GpioRequestMgr_insert(struct GpioRequestNode *node);
struct GpioRequestNode *GpioRequestMgr_acquire(u32 handle);
bool GpioRequestMgr_isEnded(const struct GpioRequestNode *node);
void GpioRequestMgr_release(struct GpioRequestNode *node);
void GpioRequestMgr_delete(u32 handle);
bool GpioRequestMgr_snapshot(struct GpioRequestSnapshot *snap);
void GpioRequestMgr_freeSnapshot(struct GpioRequestSnapshot *snap);
u32 GpioRequestMgr_currentGeneration(void);
void GpioRequestMgr_changes(struct GpioRequestChanges *changes);

/*
 * Called after every change that GpioRequestMgr_changes() counts, outside
 * the registry lock, in any context: wakes the listing's watchers.
 */
void QkGpioDrv_claimsChanged(void);

/* Not exported: reached through the control device only. */
int QkGpioApi_print(void);
int QkGpioApi_clear(void);

#endif /* QK_GPIO_REQUEST_MGR_H */
