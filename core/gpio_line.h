/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The operations on a claimed line, as the exported functions of
 * exports/qk_gpio_api_line.c give them to their callers.
 */
#ifndef QK_GPIO_LINE_H
#define QK_GPIO_LINE_H

#include <linux/types.h>

int GpioLine_read(u32 handle);
int GpioLine_setDirection(u32 handle, int dir, int level);
int GpioLine_getDirection(u32 handle);
int GpioLine_write(u32 handle, int level);
int GpioLine_sendTrain(u32 handle, u32 count);

#endif /* QK_GPIO_LINE_H */
