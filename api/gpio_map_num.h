/* SPDX-License-Identifier: GPL-2.0 */
/* Pin numbering: (group, num) to the GPIO library's global line number. */
#ifndef QK_GPIO_MAP_NUM_H
#define QK_GPIO_MAP_NUM_H

#include <linux/types.h>
#include "qk_gpio.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Both coordinates are unsigned: 2^31 and above are simply out of range. */
static inline bool GpioPin_inRange(u32 group, u32 num)
{
	return group < QK_GPIO_GROUP_COUNT && num < QK_GPIO_LINES_PER_GROUP;
}

int GpioMapNum(u32 group, u32 num);

#ifdef __cplusplus
}
#endif

#endif /* QK_GPIO_MAP_NUM_H */
