/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The pin's rules: a pin is (group, num), 5 groups of 32 lines; its global
 * line number is group * 32 + num; the pin-mux module names it by bank, 8
 * lines a bank lettered from A: GPIO3_13 is GPIO3_B5.
 */
#ifndef QK_GPIO_PIN_H
#define QK_GPIO_PIN_H

#include <linux/types.h>
#include "qk_gpio.h"

/* Both coordinates are unsigned: 2^31 and above are simply out of range. */
static inline bool GpioPin_inRange(u32 group, u32 num)
{
	return group < QK_GPIO_GROUP_COUNT && num < QK_GPIO_LINES_PER_GROUP;
}

/* The global line number of a pin in range, 0 to QK_GPIO_LINE_COUNT - 1. */
static inline unsigned int GpioPin_line(u32 group, u32 num)
{
	return group * QK_GPIO_LINES_PER_GROUP + num;
}

/*
 * The bank letter of a line within its group. Past the group's 32 lines
 * the letter runs on past 'D', by the same arithmetic.
 */
static inline char GpioPin_bankLetter(u32 num)
{
	return (char)('A' + num / QK_GPIO_LINES_PER_BANK);
}

/* The line's place within its bank, 0 to 7. */
static inline u32 GpioPin_bankLine(u32 num)
{
	return num % QK_GPIO_LINES_PER_BANK;
}

int GpioMapNum(u32 group, u32 num);

#endif /* QK_GPIO_PIN_H */
