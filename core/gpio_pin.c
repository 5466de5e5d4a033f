// SPDX-License-Identifier: GPL-2.0
/* The check of a requested pin, which logs the refusal of one out of range. */
#include <linux/printk.h>
#include "gpio_pin.h"

/**
 * GpioMapNum() - global line number of a pin
 * @group: GPIO group, 0 to 4
 * @num: line within the group, 0 to 31
 *
 * Logs the refusal of a pin out of range.
 *
 * Return: the global line number (0 to 159), or -1 if the pin is out of range.
 */
int GpioMapNum(u32 group, u32 num)
{
	if (!GpioPin_inRange(group, num)) {
		printk(KERN_DEFAULT "@GpioMapNum(), Invalid Gpio%d_%d, must between[%d, %d].\n",
		       group, num, QK_GPIO_GROUP_COUNT,
		       QK_GPIO_LINES_PER_GROUP);
		return -1;
	}
	return GpioPin_line(group, num);
}
