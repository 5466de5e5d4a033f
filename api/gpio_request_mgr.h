/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The registry of line claims: the records, their handles and holds, their
 * retire, the copies that the dumps, the listing and the watches are made
 * from, and the pin mapping. The registry-wide commands are in
 * qk_gpio_api_registry.c.
 */
#ifndef QK_GPIO_REQUEST_MGR_H
#define QK_GPIO_REQUEST_MGR_H

#include <linux/atomic.h>
#include <linux/list.h>
#include <linux/sched.h>
#include <linux/types.h>
#include "qk_gpio.h"

struct gpio_desc;
struct GpioClaimWatch;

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
 * @seq: the number of the change that made the claim: a later record's
 *	is higher
 * @time: when the claim was made, in nanoseconds of the wall clock
 * @retireTicket: the record's place among the retires left for later
 * @holds: one for the registry while the claim stands, and one for each
 *	operation that may sleep under way; 0 once the record is being
 *	retired
 * @ended: set once by cancel; an ended claim is found by nobody
 * @canSleep: the line's controller may sleep to get or set a value
 * @rcu: the record is freed a grace period after its retire
 *
 * Locking:
 * - @link, @pinLink and @seq are protected by the registry lock, and
 *   so is every write of @ended.
 * - Line operations find a record by its handle under RCU, without the
 *   registry lock. Those that do not sleep use it inside the RCU read
 *   section and take nothing: a record's line is given back only a grace
 *   period after cancel ended it. Those that may sleep hold it with
 *   atomic_inc_not_zero() on @holds, which fails on a record being
 *   retired; they read @ended only after the hold.
 * - The registry's own hold is dropped by cancel, under the registry lock.
 *   Clear and teardown take it only while nobody else holds the record,
 *   with a cmpxchg from 1 to 0.
 * - Whoever drops @holds to 0 retires the record: it unlinks it under the
 *   registry lock, and a retire in process context, under the claims lock
 *   and a grace period after the claim ended, removes its handle, gives
 *   back its line and pin-mux claim, posts the change and frees it after
 *   another grace period. Nothing else frees a record.
 * - @claim, @desc, @time and @canSleep are written before the record is
 *   inserted and never change afterwards, so a holder reads them without
 *   any lock. @retireTicket is written under the registry lock once the
 *   record is unlinked for its retire.
 */
struct GpioRequestNode {
	struct GpioClaim claim;
	struct gpio_desc *desc;
	struct list_head link;
	struct list_head pinLink;
	u64 seq;
	u64 time;
	u64 retireTicket;
	atomic_t holds;
	bool ended;
	bool canSleep;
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

/**
 * struct GpioRequestSnapshot - copies of every record, newest first
 * @copies: @count copies
 * @count: the number of records
 */
struct GpioRequestSnapshot {
	struct GpioClaimCopy *copies;
	unsigned int count;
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

/* Both coordinates are unsigned: 2^31 and above are simply out of range. */
static inline bool GpioPin_inRange(u32 group, u32 num)
{
	return group < QK_GPIO_GROUP_COUNT && num < QK_GPIO_LINES_PER_GROUP;
}

/* The global line number of a pin in range, 0 to QK_GPIO_LINE_COUNT - 1. */
static inline unsigned int GpioPin_line(u32 group, u32 num)
{
	return group * QK_GPIO_LINES_PER_GROUP + num;
}

int GpioMapNum(u32 group, u32 num);
void GpioRequestNode_print(const char *pTag, const struct GpioClaim *claim);

void GpioRequestMgr_lockClaims(void);
void GpioRequestMgr_unlockClaims(void);
bool GpioRequestMgr_find(const struct GpioRequestInfo *pReqInfo,
			 u32 *pHandle);
int GpioRequestMgr_insert(struct GpioRequestNode *node);
struct GpioRequestNode *GpioRequestMgr_lookupRcu(u32 handle);
struct GpioRequestNode *GpioRequestMgr_acquire(u32 handle);
bool GpioRequestMgr_isEnded(const struct GpioRequestNode *node);
void GpioRequestMgr_release(struct GpioRequestNode *node);
void GpioRequestMgr_delete(u32 handle);
bool GpioRequestMgr_snapshot(struct GpioRequestSnapshot *snap);
unsigned int GpioRequestMgr_copyBatch(u64 *pOrder,
				      struct GpioClaimCopy *copies,
				      unsigned int room,
				      struct list_head *pDropped);
unsigned int GpioRequestMgr_dropDeviceClaims(struct list_head *pDropped);
void GpioRequestMgr_retireAll(struct list_head *pDropped,
			      enum GpioClaimEventKind kind);
u64 GpioRequestMgr_awaitRetires(void);
void GpioRequestMgr_retireAwaited(u64 upTo);
void GpioRequestMgr_flushRetires(void);
void GpioRequestMgr_forgetAll(void);
void GpioRequestMgr_freeSnapshot(struct GpioRequestSnapshot *snap);
bool GpioRequestMgr_pinClaimed(u32 group, u32 num);
unsigned int GpioRequestMgr_claimCount(void);
void GpioRequestMgr_watch(struct GpioClaimWatch *watch);
void GpioRequestMgr_unwatch(struct GpioClaimWatch *watch);

/* Not exported: reached through the control device only. */
int QkGpioApi_print(void);
int QkGpioApi_clear(void);

#endif /* QK_GPIO_REQUEST_MGR_H */
