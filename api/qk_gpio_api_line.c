// SPDX-License-Identifier: GPL-2.0
/*
 * Operations on a claimed line: read, set and get the direction, write.
 * Levels are raw: no active-low inversion.
 */
#include <linux/gpio.h>
#include <linux/gpio/consumer.h>
#include <linux/printk.h>
#include "gpio_line.h"
#include "gpio_request_mgr.h"

/**
 * QkGpioApi_read() - read the level of a claimed line
 * @handle: the claim's handle
 *
 * Return: 1 if the line reads high, 0 if low, 2 on failure.
 */
int QkGpioApi_read(u32 handle)
{
	struct GpioRequestNode *node;
	int res;

	node = GpioLine_hold(handle, "QkGpioApi_read", true);
	if (!node)
		return QK_GPIO_QUERY_FAILED;

	res = gpiod_get_raw_value(GpioLine_desc(node));
	if (res < 0) {
		printk(KERN_DEFAULT "at QkGpioApi_read() gpiod_get_raw_value() Failed: GPIO%d_%d, res: %d!\n",
		       node->req.group, node->req.num, res);
		res = QK_GPIO_QUERY_FAILED;
	} else {
		res = !!res;
	}

	GpioRequestMgr_release(node);
	return res;
}

/**
 * QkGpioApi_setDirection() - make a claimed line an input or an output
 * @handle: the claim's handle
 * @dir: 0 for input, anything else for output
 * @level: the level an output drives (0 low, anything else high)
 *
 * Return: 0 on success, -1 on failure.
 */
int QkGpioApi_setDirection(u32 handle, int dir, int level)
{
	struct GpioRequestNode *node;
	struct gpio_desc *desc;
	const char *pCall;
	int res;

	node = GpioLine_hold(handle, "QkGpioApi_setDirection", true);
	if (!node)
		return -1;

	desc = GpioLine_desc(node);
	if (dir) {
		pCall = "gpiod_direction_output_raw";
		res = gpiod_direction_output_raw(desc, level);
	} else {
		pCall = "gpiod_direction_input";
		res = gpiod_direction_input(desc);
	}
	if (res < 0) {
		printk(KERN_DEFAULT "at QkGpioApi_setDirection() %s() Failed: GPIO%d_%d, res: %d!\n",
		       pCall, node->req.group, node->req.num, res);
		res = -1;
	} else {
		res = 0;
	}

	GpioRequestMgr_release(node);
	return res;
}

/**
 * QkGpioApi_getDirection() - tell whether a claimed line is an output
 * @handle: the claim's handle
 *
 * Return: 1 for an output, 0 for an input, 2 on failure.
 */
int QkGpioApi_getDirection(u32 handle)
{
	struct GpioRequestNode *node;
	int res;

	node = GpioLine_hold(handle, "QkGpioApi_getDirection", false);
	if (!node)
		return QK_GPIO_QUERY_FAILED;

	res = gpiod_get_direction(GpioLine_desc(node));
	if (res < 0) {
		printk(KERN_DEFAULT "at QkGpioApi_getDirection() gpiod_get_direction() Failed: GPIO%d_%d, res: %d!\n",
		       node->req.group, node->req.num, res);
		res = QK_GPIO_QUERY_FAILED;
	} else {
		res = res == GPIO_LINE_DIRECTION_OUT;
	}

	GpioRequestMgr_release(node);
	return res;
}

/**
 * QkGpioApi_write() - drive a claimed output line
 * @handle: the claim's handle
 * @level: 0 for low, anything else for high
 *
 * Return: 0 on success, -1 on failure, also when the line is not an output.
 */
int QkGpioApi_write(u32 handle, int level)
{
	struct GpioRequestNode *node;
	int res = -1;

	node = GpioLine_hold(handle, "QkGpioApi_write", true);
	if (!node)
		return -1;

	if (GpioLine_isOutput(handle, node)) {
		gpiod_set_raw_value(GpioLine_desc(node), level);
		res = 0;
	}

	GpioRequestMgr_release(node);
	return res;
}

/**
 * QkGpioApi_readGroup() - read a whole group; not available
 * @handle: not examined
 *
 * Lines are driven one by one through the GPIO library.
 *
 * Return: -1.
 */
int QkGpioApi_readGroup(u32 __always_unused handle)
{
	printk(KERN_DEFAULT "@QkGpioApi_readGroup(), gpiolib mode not support ReadGroup\n");
	return -1;
}

/**
 * QkGpioApi_writeGroup() - write a whole group; not available
 * @handle: not examined
 * @value: not examined
 *
 * Return: -1.
 */
int QkGpioApi_writeGroup(u32 __always_unused handle,
			 u32 __always_unused value)
{
	printk(KERN_DEFAULT "@QkGpioApi_writeGroup(), gpiolib mode not support WriteGroup\n");
	return -1;
}
