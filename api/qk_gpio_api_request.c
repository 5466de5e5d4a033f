// SPDX-License-Identifier: GPL-2.0
/*
 * Requesting a line claim and cancelling it, and the one-shot setters that
 * claim a line, drive it and end the claim again.
 */
#include <linux/errno.h>
#include <linux/gpio.h>
#include <linux/gpio/consumer.h>
#include <linux/kernel.h>
#include <linux/printk.h>
#include <linux/sched.h>
#include <linux/slab.h>
#include <linux/string.h>
#include "gpio_demux.h"
#include "gpio_request_mgr.h"
#include "gpio_text.h"
#include "qk_gpio_trace.h"

/* The consumer label of every line this module requests. */
#define QK_GPIO_LINE_LABEL	"QkGpioApi_request"
/* Claims made by the setters carry this caller kind, so that clear leaves them. */
#define QK_GPIO_SETTER_CALLER	1
/*
 * A refused setter logs the whole owner it was given, escaped on the
 * stack: up to this many bytes of it.
 */
#define GPIO_SETTER_OWNER_LOGGED	64

/*
 * Makes or joins the claim of @req, a copy that nobody else can change,
 * with the claims lock held: another request of the same pin cannot come
 * between the search for a claim and the insert of a new one.
 */
static int GpioRequest_claim(struct GpioRequestInfo *req, int isKernel)
{
	struct GpioRequestNode *node;
	u32 handle;
	int gpio;
	int res;

	if (GpioDemux_demux(req, isKernel)) {
		printk(KERN_DEFAULT "at QkGpioApi_request() GpioDemux_demux() Failed: GPIO%d_%d!\n",
		       req->group, req->num);
		trace_qk_gpio_request(req, isKernel, QK_GPIO_REFUSED_PINMUX, 0);
		return -1;
	}

	if (GpioRequestMgr_find(req, &handle)) {
		req->handle = handle;
		trace_qk_gpio_request(req, isKernel, QK_GPIO_SHARED, 0);
		return 0;
	}

	gpio = GpioMapNum(req->group, req->num);
	if (gpio < 0) {
		trace_qk_gpio_request(req, isKernel, QK_GPIO_REFUSED_RANGE, 0);
		return -1;
	}

	res = gpio_request(gpio, QK_GPIO_LINE_LABEL);
	if (res) {
		printk(KERN_DEFAULT "at QkGpioApi_request() gpio_request() Failed: GPIO%d_%d, res: %d!\n",
		       req->group, req->num, res);
		if (trace_qk_gpio_request_enabled())
			trace_qk_gpio_request(req, isKernel,
					      GpioRequestMgr_pinClaimed(req->group,
									req->num) ?
					      QK_GPIO_REFUSED_HELD :
					      QK_GPIO_REFUSED_BUSY, res);
		/*
		 * A line refused for want of memory is nobody's: give the
		 * pin-mux claim back as the other memory failures do. A
		 * line refused because it is held keeps the pin-mux claim,
		 * whose release could undo the holder's pin function.
		 */
		if (res == -ENOMEM)
			GpioDemux_cancelDemux(req);
		return -1;
	}

	node = kzalloc(sizeof(*node), GFP_KERNEL);
	if (!node)
		goto err_free_line;

	node->claim.tgid = task_tgid_nr(current);
	node->claim.pid = task_pid_nr(current);
	get_task_comm(node->claim.process, current);
	node->claim.isKernel = isKernel;
	node->claim.req = *req;
	node->desc = gpio_to_desc(gpio);
	node->canSleep = gpiod_cansleep(node->desc);
	if (GpioRequestMgr_insert(node))
		goto err_free_node;
	req->handle = node->claim.req.handle;
	trace_qk_gpio_request(req, isKernel, QK_GPIO_GRANTED, 0);
	return 0;

err_free_node:
	kfree(node);
err_free_line:
	printk(KERN_DEFAULT "at QkGpioApi_request() kmalloc Failed: GPIO%d_%d!\n",
	       req->group, req->num);
	/*
	 * No record would name the line or the pin-mux claim, so nothing
	 * could give them back. The line was free, so no other claim of the
	 * pin has a pin function that the release could undo.
	 */
	gpio_free(gpio);
	GpioDemux_cancelDemux(req);
	trace_qk_gpio_request(req, isKernel, QK_GPIO_REFUSED_NOMEM, 0);
	return -ENOMEM;
}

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
	u64 upTo;
	int res;

	might_sleep();

	memcpy(&req, pReqInfo, sizeof(req));
	/*
	 * A claim that has just ended may still hold its line and pin-mux
	 * claim: give them back before this request claims either, so that
	 * it finds the line free.
	 */
	upTo = GpioRequestMgr_awaitRetires();
	GpioRequestMgr_lockClaims();
	GpioRequestMgr_retireAwaited(upTo);
	res = GpioRequest_claim(&req, isKernel);
	GpioRequestMgr_unlockClaims();

	pReqInfo->aOwnerName[sizeof(pReqInfo->aOwnerName) - 1] = '\0';
	if (!res)
		pReqInfo->handle = req.handle;
	return res;
}

/**
 * QkGpioApi_cancelRequest() - end a claim
 * @handle: the claim's handle
 *
 * Ends the claim for every holder of the handle. The line and the pin-mux
 * claim are given back before this returns, or, if an operation still
 * holds the claim, once the last hold is dropped. May sleep.
 *
 * Return: 0 when the claim was ended; -1 if no claim has @handle.
 */
int QkGpioApi_cancelRequest(u32 handle)
{
	struct GpioRequestNode *node;

	might_sleep();

	GpioRequestMgr_lockClaims();
	/* Held only to tell an unknown handle: delete sees others' holds. */
	node = GpioRequestMgr_acquire(handle);
	if (!node) {
		GpioRequestMgr_unlockClaims();
		printk(KERN_DEFAULT "at QkGpioApi_cancelRequest() Gpio is not Occupied, handle: 0x%lX!\n",
		       (unsigned long)handle);
		return -1;
	}

	GpioRequestMgr_release(node);
	GpioRequestMgr_delete(handle);
	GpioRequestMgr_unlockClaims();
	return 0;
}

static int GpioSetLevelOnce(const char *pOwner, u32 group, u32 num,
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
 * Return: 0 when the line was driven, -1 when the claim was refused or the
 * line could not be driven.
 */
int QkGpioApi_setLow(const char *pOwner, u32 group, u32 num, u32 mask)
{
	return GpioSetLevelOnce(pOwner, group, num, mask, 0);
}
