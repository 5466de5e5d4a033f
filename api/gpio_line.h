/* SPDX-License-Identifier: GPL-2.0 */
/* Steps shared by the operations on a claimed line. */
#ifndef QK_GPIO_LINE_H
#define QK_GPIO_LINE_H

#include <linux/types.h>
#include "gpio_request_node.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result of QkGpioApi_read() and QkGpioApi_getDirection() on failure. */
#define QK_GPIO_QUERY_FAILED	2

struct gpio_desc;

struct GpioRequestNode *GpioLine_hold(u32 handle, const char *pOp,
				      bool errorTag);
struct gpio_desc *GpioLine_desc(const struct GpioRequestNode *node);
bool GpioLine_isOutput(u32 handle, const struct GpioRequestNode *node);

#ifdef __cplusplus
}
#endif

#endif /* QK_GPIO_LINE_H */
