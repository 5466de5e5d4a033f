/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The change feed of the claims: every change numbered, in order, and
 * handed to its one taker.
 */
#ifndef QK_GPIO_CLAIM_FEED_H
#define QK_GPIO_CLAIM_FEED_H

#include <linux/types.h>
#include "gpio_request_mgr.h"

u64 GpioClaimFeed_post(enum GpioClaimEventKind kind,
		       const struct GpioClaim *claim, bool held, u64 time);
u64 GpioClaimFeed_last(void);
void GpioClaimFeed_flush(void);
void GpioClaimFeed_connect(struct GpioClaimSubscriber *taker);
void GpioClaimFeed_disconnect(void);

#endif /* QK_GPIO_CLAIM_FEED_H */
