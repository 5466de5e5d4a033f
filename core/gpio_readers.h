/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The line operations that hold nothing, counted while they use a record,
 * so that a retire can wait for exactly them before it gives a line back.
 */
#ifndef QK_GPIO_READERS_H
#define QK_GPIO_READERS_H

#include <linux/compiler.h>

unsigned int GpioReaders_enter(void) __acquires(RCU);
void GpioReaders_leave(unsigned int idx) __releases(RCU);
void GpioReaders_wait(void);

#endif /* QK_GPIO_READERS_H */
