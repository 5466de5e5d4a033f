/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The reference device's commands: the least work a call of QkGpio's READ
 * or WRITE can do. Each moves a struct GpioValueInfo, as QkGpio's do.
 */
#ifndef QKBOARD_LIMIT_H
#define QKBOARD_LIMIT_H

#include <linux/ioctl.h>

#include "qk_gpio.h"

#define QKBOARD_LIMIT_DEVICE	"qkboard_limit"
#define QKBOARD_LIMIT_IOC_TYPE	'L'

/* Copy in, read the line, copy back with value = the level. */
#define QKBOARD_LIMIT_READ \
	_IOWR(QKBOARD_LIMIT_IOC_TYPE, 1, struct GpioValueInfo)
/* Copy in, drive the line to value. */
#define QKBOARD_LIMIT_WRITE \
	_IOW(QKBOARD_LIMIT_IOC_TYPE, 2, struct GpioValueInfo)
/* Copy in, check that the line is an output, drive it to value. */
#define QKBOARD_LIMIT_WRITE_CHECKED \
	_IOW(QKBOARD_LIMIT_IOC_TYPE, 3, struct GpioValueInfo)

#endif
