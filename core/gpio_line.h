/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The operations on a claimed line, as the exported functions of
 * exports/qk_gpio_api_line.c give them to their callers. Read and write
 * are inline, so that the control device's commands reach the line in
 * their own frame; what they do not finish there is done out of line in
 * gpio_line.c.
 */
#ifndef QK_GPIO_LINE_H
#define QK_GPIO_LINE_H

#include <linux/compiler.h>
#include <linux/gpio.h>
#include <linux/gpio/consumer.h>
#include <linux/types.h>
#include "gpio_handles.h"
#include "gpio_readers.h"

/* How far the hold-free part of a read or a write got. */
enum GpioLineReach {
	GPIO_LINE_UNKNOWN,	/* no claim has the handle */
	GPIO_LINE_SLEEPS,	/* its controller may sleep: nothing done */
	GPIO_LINE_USED,		/* the operation ran; its answer is known */
};

int GpioLine_readRest(u32 handle, enum GpioLineReach reach, int res,
		      u32 group, u32 num);
int GpioLine_setDirection(u32 handle, int dir, int level);
int GpioLine_getDirection(u32 handle);
int GpioLine_writeRest(u32 handle, int level, enum GpioLineReach reach,
		       int res, u32 group, u32 num);
int GpioLine_sendTrain(u32 handle, u32 count);

/*
 * The hold-free use, on a controller that does not sleep: finds the claim
 * of @handle and runs @op on its line with @arg, both inside one read
 * section (gpio_readers.c), and copies the claim's pin for the log lines,
 * which are written once the section has ended.
 *
 * Return: how far it got; @pRes, @pGroup and @pNum are set once @op ran.
 */
static __always_inline enum GpioLineReach
GpioLine_useRcu(u32 handle, int (*op)(struct gpio_desc *desc, int arg),
		int arg, int *pRes, u32 *pGroup, u32 *pNum)
{
	enum GpioLineReach reach = GPIO_LINE_UNKNOWN;
	const struct GpioRequestNode *node;
	unsigned int reader;

	reader = GpioReaders_enter();
	node = GpioHandles_lookupRcu(handle);
	if (likely(node)) {
		reach = GPIO_LINE_SLEEPS;
		if (likely(!node->canSleep)) {
			*pGroup = node->claim.req.group;
			*pNum = node->claim.req.num;
			*pRes = op(node->desc, arg);
			reach = GPIO_LINE_USED;
		}
	}
	GpioReaders_leave(reader);
	return reach;
}

static __always_inline int GpioLine_readRcu(struct gpio_desc *desc,
					    int __always_unused arg)
{
	return gpiod_get_raw_value(desc);
}

/* Drives the line if it is an output; returns the direction found. */
static __always_inline int GpioLine_writeRcu(struct gpio_desc *desc,
					     int level)
{
	int dir = gpiod_get_direction(desc);

	if (dir == GPIO_LINE_DIRECTION_OUT)
		gpiod_set_raw_value(desc, level);
	return dir;
}

/**
 * GpioLine_read() - read the level of a claimed line
 * @handle: the claim's handle
 *
 * What QkGpioApi_read() exports; its description there says when
 * it sleeps.
 *
 * Return: 1 if the line reads high, 0 if low, 2 on failure.
 */
static __always_inline int GpioLine_read(u32 handle)
{
	enum GpioLineReach reach;
	u32 group = 0, num = 0;
	int res = 0;

	reach = GpioLine_useRcu(handle, GpioLine_readRcu, 0, &res, &group,
				&num);
	if (likely(reach == GPIO_LINE_USED && res >= 0))
		return !!res;
	return GpioLine_readRest(handle, reach, res, group, num);
}

/**
 * GpioLine_write() - drive a claimed output line
 * @handle: the claim's handle
 * @level: 0 for low, anything else for high
 *
 * What QkGpioApi_write() exports; its description there says when
 * it sleeps.
 *
 * Return: 0 on success, -1 on failure, also when the line is not an output.
 */
static __always_inline int GpioLine_write(u32 handle, int level)
{
	enum GpioLineReach reach;
	u32 group = 0, num = 0;
	int res = 0;

	reach = GpioLine_useRcu(handle, GpioLine_writeRcu, level, &res,
				&group, &num);
	if (likely(reach == GPIO_LINE_USED &&
		   res == GPIO_LINE_DIRECTION_OUT))
		return 0;
	return GpioLine_writeRest(handle, level, reach, res, group, num);
}

#endif /* QK_GPIO_LINE_H */
