/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The record store of the line claims: the records and their holds, and
 * the copies that the dumps, the listing and the watches are made from.
 * The handle table is in gpio_handles.c, the change feed in
 * gpio_claim_feed.c, and the life cycle of a claim (request, cancel,
 * retire) in gpio_claim.c.
 */
#ifndef QK_GPIO_REQUEST_MGR_H
#define QK_GPIO_REQUEST_MGR_H

#include <linux/err.h>
#include <linux/list.h>
#include <linux/refcount.h>
#include <linux/sched.h>
#include <linux/spinlock_types.h>
#include <linux/types.h>
#include "qk_gpio.h"

struct gpio_desc;

/**
 * struct GpioClaim - what a claim keeps of its request
 * @req: the caller's request as it stood when the claim was made; carries
 *	the claim's handle and a zero-terminated owner name
 * @tgid: thread-group id of the requesting task, in the initial PID
 *	namespace, as the log gives it
 * @pid: id of the requesting task, likewise
 * @tgidRef: the requesting task's thread group, for a reader in another
 *	PID namespace
 * @pidRef: the requesting task, likewise
 * @process: command name of the requesting task
 * @isKernel: caller kind passed to the request
 *
 * A plain value: the store copies it out under its lock for the dumps, the
 * listing and the changes, which are written after the lock is dropped.
 * @tgidRef and @pidRef are the record's references: a copy reads them only
 * under the registry lock while the record stands, or holds references of
 * its own (see GpioClaim_translateIds()).
 */
struct GpioClaim {
	struct GpioRequestInfo req;
	s32 tgid;
	s32 pid;
	struct pid *tgidRef;
	struct pid *pidRef;
	char process[TASK_COMM_LEN];
	int isKernel;
};

/*
 * The words for a claim's life:
 * - a claim stands from its request until cancel, clear, teardown or
 *   QkGpioApi_init() ends it; its record is the GpioRequestNode below;
 * - a hold (get, put) keeps an ended claim's line requested while an
 *   operation that may sleep still uses it; the store keeps one hold for
 *   itself while the claim stands;
 * - cancel ends a claim; clear and teardown end the unheld ones they find;
 * - a retire gives an ended claim's line and pin-mux claim back, once no
 *   line operation can still use them, and frees its record;
 * - a change (claimed, cancelled, released, cleared, forgotten) is
 *   numbered and handed to the change feed's taker.
 */

/**
 * struct GpioRequestNode - the record of one claim
 * @claim: the request and its caller
 * @desc: the descriptor of the claim's line, kept from the request
 * @link: position in the registry, newest first, or among the records
 *	waiting for their retire
 * @pinLink: position among the records of the same pin, newest first
 * @seq: the number of the change that made the claim: a later record's
 *	is higher
 * @time: when the claim was made, in nanoseconds of the wall clock
 * @holds: one for the store while the claim stands, and one for each
 *	operation that may sleep under way; 0 once the record is being
 *	retired
 * @ended: set once the claim ended; an ended claim is found by nobody
 * @canSleep: the line's controller may sleep to get or set a value
 * @unpublished: its handle was taken out of the store before its retire
 *	waited for the readers, or when init forgot it
 * @forgotten: QkGpioApi_init() forgot it: its end was posted then, and its
 *	retire posts nothing
 * @rcu: the record is freed a grace period after its retire
 *
 * Locking:
 * - @link, @pinLink and @seq are protected by the registry lock, and so
 *   is every write of @ended.
 * - Line operations find a record by its handle under RCU, without the
 *   registry lock. Those that do not sleep count themselves readers
 *   (gpio_readers.c), use it until they leave and get no hold: a record's
 *   line is given back only once the readers that may have found it have
 *   left. Those that may sleep get a hold with
 *   refcount_inc_not_zero() on @holds, which fails on a record being
 *   retired; they read @ended only after the hold.
 * - The store's own hold is put by cancel, under the registry lock. Clear
 *   and teardown take it only while nobody else holds the record, with
 *   refcount_dec_if_one().
 * - Whoever puts the last hold leaves the record to a retire: it unlinks
 *   it under the registry lock, and the retire, in process context under
 *   the claims lock, gives back its line and pin-mux claim, removes its
 *   handle, posts the change and frees it after a grace period. Nothing
 *   else frees a record.
 * - @unpublished and @forgotten are written under the claims lock.
 * - @claim, @desc, @time and @canSleep are written before the record is
 *   inserted and never change afterwards, so a holder reads them without
 *   any lock.
 */
struct GpioRequestNode {
	struct GpioClaim claim;
	struct gpio_desc *desc;
	struct list_head link;
	struct list_head pinLink;
	u64 seq;
	u64 time;
	refcount_t holds;
	bool ended;
	bool canSleep;
	bool unpublished;
	bool forgotten;
	struct rcu_head rcu;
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

enum GpioClaimEventKind {
	GPIO_CLAIM_PRESENT,
	GPIO_CLAIM_SYNCED,
	GPIO_CLAIM_CLAIMED,
	GPIO_CLAIM_CANCELLED,
	GPIO_CLAIM_RELEASED,
	GPIO_CLAIM_CLEARED,
	GPIO_CLAIM_FORGOTTEN,
	GPIO_CLAIM_LOST,
};

/**
 * struct GpioClaimEvent - one change of the claims
 * @seq: the change's number; for a lost record, the first one lost
 * @time: when it happened, in nanoseconds of the wall clock
 * @claim: the claim it concerns; unused by synced and lost
 * @count: the records lost, for a lost record
 * @kind: what happened
 * @held: an operation still holds the cancelled claim, whose release is
 *	still to come
 */
struct GpioClaimEvent {
	u64 seq;
	u64 time;
	struct GpioClaim claim;
	u32 count;
	u8 kind;
	bool held;
};

/**
 * struct GpioClaimSubscriber - a taker of the changes, or of the claims
 *	standing
 * @notify: gets each change in order (or the claims standing, from
 *	GpioRequestMgr_presentBatch()), under the registry lock, a raw spinlock
 *	with local interrupts masked: it may only copy the change, under
 *	raw spinlocks of its own; it must not sleep, allocate, take a
 *	spinlock_t or wake anyone
 * @flush: if set, called after the registry lock is dropped, once after
 *	every section that handed it changes, in process context: it may
 *	wake its readers
 *
 * Changes are posted in process context only: by a request, a cancel, a
 * retire, clear, teardown and QkGpioApi_init(). The put of a last hold,
 * which may come from any context, posts nothing.
 */
struct GpioClaimSubscriber {
	void (*notify)(struct GpioClaimSubscriber *subscriber,
		       const struct GpioClaimEvent *event);
	void (*flush)(struct GpioClaimSubscriber *subscriber);
};

/* The registry lock: see gpio_request_mgr.c. */
extern raw_spinlock_t GpioRequestMgr_lock;

void GpioRequestMgr_init(void);
void GpioRequestMgr_forgetAll(void);

int GpioRequestMgr_find(const struct GpioRequestInfo *pReqInfo, u32 *pHandle,
			struct GpioClaimCopy *conflict);
int GpioRequestMgr_insert(struct GpioRequestNode *node);
struct GpioRequestNode *GpioRequestMgr_get(u32 handle);
bool GpioRequestMgr_isEnded(const struct GpioRequestNode *node);
bool GpioRequestMgr_put(struct GpioRequestNode *node);
struct GpioRequestNode *GpioRequestMgr_end(u32 handle,
					   struct GpioClaimCopy *busy);
unsigned int GpioRequestMgr_endDeviceClaims(struct list_head *pEnded);
unsigned int GpioRequestMgr_copyBatch(u64 *pSeq, struct GpioClaimCopy *copies,
				      unsigned int room);
unsigned int GpioRequestMgr_endBatch(u64 *pSeq, struct GpioClaimCopy *copies,
				     unsigned int room,
				     struct list_head *pEnded);
void GpioRequestMgr_unpublish(struct GpioRequestNode *node);
void GpioRequestMgr_remove(struct GpioRequestNode *node,
			   enum GpioClaimEventKind kind);
bool GpioRequestMgr_takeRetires(struct list_head *pRetiring);
unsigned int GpioRequestMgr_takeForgotten(struct list_head *pEnded);

unsigned int GpioRequestMgr_claimCount(void);

unsigned int GpioRequestMgr_presentBatch(struct GpioClaimSubscriber *subscriber,
					 u64 *pAfter, unsigned int room);
void GpioRequestMgr_presentSynced(struct GpioClaimSubscriber *subscriber);

#endif /* QK_GPIO_REQUEST_MGR_H */
