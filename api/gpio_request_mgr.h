/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The registry of line claims, and the registry-wide entry points
 * QkGpioApi_init(), QkGpioApi_destroy(), QkGpioApi_print() and
 * QkGpioApi_clear().
 */
#ifndef QK_GPIO_REQUEST_MGR_H
#define QK_GPIO_REQUEST_MGR_H

#include <linux/types.h>
#include "gpio_request_node.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The handle given out last; protected by the registry lock. */
extern u32 GpioRequestMgr_lastHandle;

bool GpioRequestMgr_find(const struct GpioRequestInfo *pReqInfo,
			 u32 *pHandle);
u32 GpioRequestMgr_insert(struct GpioRequestNode *node);
struct GpioRequestNode *GpioRequestMgr_acquire(u32 handle);
void GpioRequestMgr_release(struct GpioRequestNode *node);
void GpioRequestMgr_delete(u32 handle);

/* Not exported: reached through the control device only. */
int QkGpioApi_print(void);
int QkGpioApi_clear(void);

#ifdef __cplusplus
}
#endif

#endif /* QK_GPIO_REQUEST_MGR_H */
