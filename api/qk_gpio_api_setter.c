// SPDX-License-Identifier: GPL-2.0
/* One-shot setters: claim a line, drive it, and end the claim again. */
#include <linux/kernel.h>
#include <linux/printk.h>
#include <linux/string.h>
#include "qk_gpio.h"

/* Claims made here carry this caller kind, so that clear leaves them. */
#define QK_GPIO_SETTER_CALLER	1

static int GpioSetLevelOnce(const char *pOwner, u32 group, u32 num,
			    u32 mask, int level)
{
	struct GpioRequestInfo req = {
		.group = group,
		.num = num,
		.DemuxCtrlMask = mask,
	};

	/* The request itself cuts the name to 15 characters. */
	memcpy(req.aOwnerName, pOwner,
	       strnlen(pOwner, sizeof(req.aOwnerName)));

	if (QkGpioApi_request(&req, QK_GPIO_SETTER_CALLER) < 0) {
		printk(KERN_DEFAULT "pOwner: %s, @QkComm_Gpio_setHigh() QkGpioApi_request() Failed: GPIO%d_%d.\n",
		       pOwner, group, num);
		return -1;
	}

	/* Failures from here on are logged by the operations themselves. */
	QkGpioApi_setDirection(req.handle, 1, level);
	QkGpioApi_write(req.handle, level);
	QkGpioApi_cancelRequest(req.handle);
	return 0;
}

/**
 * QkGpioApi_setHigh() - drive a line high without keeping a claim
 * @pOwner: owner name, zero-terminated
 * @group: GPIO group, 0 to 4
 * @num: line within the group, 0 to 31
 * @mask: pin-mux control mask
 *
 * Claims the line under @pOwner, makes it an output driven high and cancels
 * the claim. A standing claim of the same pin and owner is reused, and so
 * ends too. May sleep.
 *
 * Return: 0 when the claim was made, -1 when it was refused.
 */
int QkGpioApi_setHigh(const char *pOwner, u32 group, u32 num, u32 mask)
{
	return GpioSetLevelOnce(pOwner, group, num, mask, 1);
}

/**
 * QkGpioApi_setLow() - drive a line low without keeping a claim
 * @pOwner: owner name, zero-terminated
 * @group: GPIO group, 0 to 4
 * @num: line within the group, 0 to 31
 * @mask: pin-mux control mask
 *
 * As QkGpioApi_setHigh(), with the line driven low.
 *
 * Return: 0 when the claim was made, -1 when it was refused.
 */
int QkGpioApi_setLow(const char *pOwner, u32 group, u32 num, u32 mask)
{
	return GpioSetLevelOnce(pOwner, group, num, mask, 0);
}
