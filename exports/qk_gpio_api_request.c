// SPDX-License-Identifier: GPL-2.0
/*
 * Requesting a line claim and cancelling it, and the one-shot setters that
 * claim a line, drive it and end the claim again.
 */
#include <linux/export.h>
#include <linux/kernel.h>
#include <linux/printk.h>
#include <linux/string.h>
#include "gpio_claim.h"
#include "gpio_text.h"
#include "qk_gpio_trace.h"

/* Claims made by the setters carry this caller kind, so that clear leaves them. */
#define QK_GPIO_SETTER_CALLER	1
/*
 * A refused setter logs the whole owner it was given, escaped on the
 * stack: up to this many bytes of it.
 */
#define GPIO_SETTER_OWNER_LOGGED	64

/**
 * QkGpioApi_request() - claim a line, or join a standing claim
 * @pReqInfo: the caller's request; byte 15 of its owner name is set to 0
 * @isKernel: the caller kind, kept with the claim and handed to QkDemux
 *
 * Claims the pin's function from QkDemux, then reuses a claim of the same
 * pin and owner (names compared without regard to case) or requests the
 * line and registers a new claim. Requests run one at a time, so two
 * requests of one pin and owner share one claim whatever their timing.
 * @pReqInfo is read once, on entry: the handle and the owner's terminating
 * byte are all that is written back. A refusal gives back no pin-mux
 * claim; a request that runs out of memory, here or in the GPIO library,
 * gives back the line and the pin-mux claim it took. May sleep.
 *
 * Return: 0 with @pReqInfo->handle set; -1 if QkDemux or the GPIO library
 * refused or the pin is out of range; -12 if no memory was left.
 */
int QkGpioApi_request(struct GpioRequestInfo *pReqInfo, int isKernel)
{
	struct GpioRequestInfo req;
	int res;

	memcpy(&req, pReqInfo, sizeof(req));
	res = GpioClaim_request(&req, isKernel);

	pReqInfo->aOwnerName[sizeof(pReqInfo->aOwnerName) - 1] = '\0';
	if (!res)
		pReqInfo->handle = req.handle;
	return res;
}
EXPORT_SYMBOL_GPL(QkGpioApi_request);

/**
 * QkGpioApi_cancelRequest() - end a claim
 * @handle: the claim's handle
 *
 * Ends the claim for every holder of the handle. The line and the pin-mux
 * claim are given back before this returns, or, if an operation still
 * holds the claim, once the last hold is put. May sleep.
 *
 * Return: 0 when the claim was ended; -1 if no claim has @handle.
 */
int QkGpioApi_cancelRequest(u32 handle)
{
	return GpioClaim_cancel(handle);
}
EXPORT_SYMBOL_GPL(QkGpioApi_cancelRequest);

static int QkGpioApi_setLevelOnce(const char *pOwner, u32 group, u32 num,
				  u32 mask, int level)
{
	struct GpioRequestInfo req = {
		.group = group,
		.num = num,
		.DemuxCtrlMask = mask,
	};
	char owner[GPIO_TEXT_ESCAPED_SIZE(GPIO_SETTER_OWNER_LOGGED)];
	int res = 0;

	/* The request itself cuts the name to 15 characters. */
	memcpy(req.aOwnerName, pOwner,
	       strnlen(pOwner, sizeof(req.aOwnerName)));

	if (QkGpioApi_request(&req, QK_GPIO_SETTER_CALLER) < 0) {
		printk(KERN_DEFAULT "pOwner: %s, @QkComm_Gpio_setHigh() QkGpioApi_request() Failed: GPIO%d_%d.\n",
		       GpioText_escape(owner, pOwner, GPIO_SETTER_OWNER_LOGGED,
				       0),
		       group, num);
		return -1;
	}

	/* The operations log their own failures; the claim ends either way. */
	if (QkGpioApi_setDirection(req.handle, 1, level))
		res = -1;
	if (QkGpioApi_write(req.handle, level))
		res = -1;
	QkGpioApi_cancelRequest(req.handle);
	trace_qk_gpio_setter(&req, QK_GPIO_SETTER_CALLER, level, res);
	return res;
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
 * Return: 0 when the line was driven, -1 when the claim was refused or the
 * line could not be driven.
 */
int QkGpioApi_setHigh(const char *pOwner, u32 group, u32 num, u32 mask)
{
	return QkGpioApi_setLevelOnce(pOwner, group, num, mask, 1);
}
EXPORT_SYMBOL_GPL(QkGpioApi_setHigh);

/**
 * QkGpioApi_setLow() - drive a line low without keeping a claim
 * @pOwner: owner name, zero-terminated
 * @group: GPIO group, 0 to 4
 * @num: line within the group, 0 to 31
 * @mask: pin-mux control mask
 *
 * As QkGpioApi_setHigh(), with the line driven low.
 *
 * Return: 0 when the line was driven, -1 when the claim was refused or the
 * line could not be driven.
 */
int QkGpioApi_setLow(const char *pOwner, u32 group, u32 num, u32 mask)
{
	return QkGpioApi_setLevelOnce(pOwner, group, num, mask, 0);
}
EXPORT_SYMBOL_GPL(QkGpioApi_setLow);
