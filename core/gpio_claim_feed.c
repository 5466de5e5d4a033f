// SPDX-License-Identifier: GPL-2.0
/*
 * The change feed of the claims. The record store posts every change
 * under the registry lock: a claim in the same section as it is listed, a
 * change that gives a line back once the line and its pin-mux claim are
 * back (gpio_claim.c gives them back). Each is numbered with one
 * module-wide count and handed to the one taker, the events of
 * gpio_claim_events.c, which copies it there. Once the lock is dropped the
 * store flushes the feed: the taker wakes its readers then, so that no
 * number of readers lengthens a section with interrupts masked.
 */
#include <linux/compiler.h>
#include <linux/lockdep.h>
#include <linux/spinlock.h>
#include "gpio_claim_feed.h"

/* The number of the last change; the first change after load is 1. */
static u64 GpioClaimFeed_seq;
/*
 * The taker, or NULL: connected at load, disconnected at unload, both
 * under the registry lock. A flush reads it without the lock, so a flush
 * may still call it just after it was disconnected: the taker is static
 * to the module, and its flush wakes a static wait queue.
 */
static struct GpioClaimSubscriber *GpioClaimFeed_taker;

/**
 * GpioClaimFeed_post() - number a change and hand it to the taker
 * @kind: what happened
 * @claim: the claim it concerns
 * @held: an operation still holds the cancelled claim
 * @time: when it happened, in nanoseconds of the wall clock
 *
 * The caller holds the registry lock, and flushes the feed once it has
 * dropped it.
 *
 * Return: the change's number.
 */
u64 GpioClaimFeed_post(enum GpioClaimEventKind kind,
		       const struct GpioClaim *claim, bool held, u64 time)
{
	struct GpioClaimEvent event;

	lockdep_assert_held(&GpioRequestMgr_lock);

	GpioClaimFeed_seq++;
	if (!GpioClaimFeed_taker)
		return GpioClaimFeed_seq;

	event.seq = GpioClaimFeed_seq;
	event.time = time;
	event.claim = *claim;
	event.count = 0;
	event.kind = kind;
	event.held = held;
	GpioClaimFeed_taker->notify(GpioClaimFeed_taker, &event);
	return event.seq;
}

/**
 * GpioClaimFeed_last() - the number of the last change posted
 *
 * The caller holds the registry lock.
 *
 * Return: the number, 0 before the first change.
 */
u64 GpioClaimFeed_last(void)
{
	lockdep_assert_held(&GpioRequestMgr_lock);

	return GpioClaimFeed_seq;
}

/**
 * GpioClaimFeed_flush() - let the taker act on the changes posted
 *
 * Called after a section that posted changes, with the registry lock
 * dropped, in process context: posts come in process context only.
 */
void GpioClaimFeed_flush(void)
{
	struct GpioClaimSubscriber *taker = READ_ONCE(GpioClaimFeed_taker);

	if (taker && taker->flush)
		taker->flush(taker);
}

/**
 * GpioClaimFeed_connect() - hand every change to a taker from now on
 * @taker: the taker, static to the module
 */
void GpioClaimFeed_connect(struct GpioClaimSubscriber *taker)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	WRITE_ONCE(GpioClaimFeed_taker, taker);
	raw_spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
}

/**
 * GpioClaimFeed_disconnect() - hand the taker no more changes
 *
 * Its notify is not called any more once this returns.
 */
void GpioClaimFeed_disconnect(void)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&GpioRequestMgr_lock, flags);
	WRITE_ONCE(GpioClaimFeed_taker, NULL);
	raw_spin_unlock_irqrestore(&GpioRequestMgr_lock, flags);
}
