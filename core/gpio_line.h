/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The uses of a claimed line: each finds the claim once, drives the line
 * and copies what the log lines need, so that the exported operations
 * log from the copy once the claim is left behind.
 */
#ifndef QK_GPIO_LINE_H
#define QK_GPIO_LINE_H

#include <linux/types.h>
#include "gpio_request_mgr.h"

/**
 * struct GpioLineUse - one use of a claim's line, and what it got
 * @group: the claim's group, copied while the record was in use
 * @num: the claim's line number, copied with @group
 * @dir: for a direction change: 0 for input, anything else for output
 * @level: the level that a write or a change to output drives
 * @pCall: for a direction change: the GPIO library's call that was made
 * @res: the GPIO library's answer: the raw level read, the direction
 *	found (a write's check included) or the direction change's result
 *
 * The record is left behind once the use ends (a read section, or a hold
 * put): the log lines are written from this copy.
 */
struct GpioLineUse {
	u32 group;
	u32 num;
	int dir;
	int level;
	const char *pCall;
	int res;
};

bool GpioLine_read(u32 handle, struct GpioLineUse *use);
bool GpioLine_setDirection(u32 handle, struct GpioLineUse *use);
bool GpioLine_getDirection(u32 handle, struct GpioLineUse *use);
bool GpioLine_write(u32 handle, struct GpioLineUse *use);
int GpioLine_direction(const struct GpioLineUse *use);
bool GpioLine_isOutput(const struct GpioLineUse *use);
int GpioLine_sendTrain(u32 handle, u32 count);

#endif /* QK_GPIO_LINE_H */
