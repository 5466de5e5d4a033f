/* SPDX-License-Identifier: GPL-2.0 */
/* The log lines that describe records. */
#ifndef QK_GPIO_REQUEST_NODE_H
#define QK_GPIO_REQUEST_NODE_H

#include "gpio_request_mgr.h"

/* Records copied per section of the registry lock, on the stack. */
#define GPIO_REQUEST_DUMP_BATCH	4

void GpioRequestNode_print(const char *pTag, const struct GpioClaim *claim);
void GpioRequestNode_dumpEnded(const struct GpioClaimCopy *copies,
			       unsigned int count);
void GpioRequestNode_dumpAll(void);

#endif /* QK_GPIO_REQUEST_NODE_H */
