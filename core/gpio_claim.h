/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The life cycle of a claim: made by a request, ended by cancel, clear or
 * teardown, given back by its retire.
 */
#ifndef QK_GPIO_CLAIM_H
#define QK_GPIO_CLAIM_H

#include <linux/types.h>
#include "gpio_request_mgr.h"

int GpioClaim_request(struct GpioRequestInfo *req, int isKernel);
int GpioClaim_cancel(u32 handle);
struct GpioRequestNode *GpioClaim_get(u32 handle);
void GpioClaim_put(struct GpioRequestNode *node);
void GpioClaim_clear(void);
void GpioClaim_destroy(void);
int GpioClaim_present(struct GpioClaimSubscriber *subscriber);
void GpioClaim_flushRetires(void);

#endif /* QK_GPIO_CLAIM_H */
