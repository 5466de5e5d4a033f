/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The benchmark's way to QkGpio's one-shot setters: each command hands a
 * struct GpioRequestInfo (group, num, owner name, pin-mux mask; the handle
 * is not used) to QkGpioApi_setHigh() or QkGpioApi_setLow().
 */
#ifndef QKBENCH_SETTER_H
#define QKBENCH_SETTER_H

#include <linux/ioctl.h>

#include "qk_gpio.h"

#define QKBENCH_SETTER_DEVICE	"qkbench_setter"
#define QKBENCH_SETTER_IOC_TYPE	'S'

/* QkGpioApi_setHigh(); -EIO when the setter returns -1. */
#define QKBENCH_SETTER_HIGH \
	_IOW(QKBENCH_SETTER_IOC_TYPE, 1, struct GpioRequestInfo)
/* QkGpioApi_setLow(); -EIO when the setter returns -1. */
#define QKBENCH_SETTER_LOW \
	_IOW(QKBENCH_SETTER_IOC_TYPE, 2, struct GpioRequestInfo)

#endif
