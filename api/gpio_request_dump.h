/* SPDX-License-Identifier: GPL-2.0 */
/* The log lines that describe records. */
#ifndef QK_GPIO_REQUEST_DUMP_H
#define QK_GPIO_REQUEST_DUMP_H

#include <linux/list.h>
#include "gpio_request_mgr.h"

void GpioRequestNode_print(const char *pTag, const struct GpioClaim *claim);
void GpioRequestNode_dumpAll(struct list_head *pEnded);

#endif /* QK_GPIO_REQUEST_DUMP_H */
