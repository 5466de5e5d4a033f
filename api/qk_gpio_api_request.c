// SPDX-License-Identifier: GPL-2.0
/* Requesting a line claim and cancelling it. */
#include <linux/errno.h>
#include <linux/gpio.h>
#include <linux/kernel.h>
#include <linux/printk.h>
#include <linux/sched.h>
#include <linux/slab.h>
#include "gpio_demux.h"
#include "gpio_line.h"
#include "gpio_map_num.h"
#include "gpio_request_mgr.h"

/* The consumer label of every line this module requests. */
#define QK_GPIO_LINE_LABEL	"QkGpioApi_request"

/**
 * QkGpioApi_request() - claim a line, or join a standing claim
 * @pReqInfo: the caller's request; byte 15 of its owner name is set to 0
 * @isKernel: the caller kind, kept with the claim and handed to QkDemux
 *
 * Claims the pin's function from QkDemux, then reuses a claim of the same
 * pin and owner (names compared without regard to case) or requests the
 * line and registers a new claim. A failure gives back no pin-mux claim.
 * May sleep.
 *
 * Return: 0 with @pReqInfo->handle set; -1 if QkDemux or the GPIO library
 * refused or the pin is out of range; -12 if no memory was left.
 */
int QkGpioApi_request(struct GpioRequestInfo *pReqInfo, int isKernel)
{
	struct GpioRequestNode *node;
	u32 handle;
	int gpio;
	int res;

	might_sleep();

	if (GpioDemux_demux(pReqInfo, isKernel)) {
		printk(KERN_DEFAULT "at QkGpioApi_request() GpioDemux_demux() Failed: GPIO%d_%d!\n",
		       pReqInfo->group, pReqInfo->num);
		return -1;
	}

	if (GpioRequestMgr_find(pReqInfo, &handle)) {
		pReqInfo->handle = handle;
		return 0;
	}

	gpio = GpioMapNum(pReqInfo->group, pReqInfo->num);
	if (gpio < 0)
		return -1;

	res = gpio_request(gpio, QK_GPIO_LINE_LABEL);
	if (res) {
		printk(KERN_DEFAULT "at QkGpioApi_request() gpio_request() Failed: GPIO%d_%d, res: %d!\n",
		       pReqInfo->group, pReqInfo->num, res);
		return -1;
	}

	node = kzalloc(sizeof(*node), GFP_KERNEL);
	if (!node) {
		printk(KERN_DEFAULT "at QkGpioApi_request() kmalloc Failed: GPIO%d_%d!\n",
		       pReqInfo->group, pReqInfo->num);
		/* No record would name the line, so nothing could free it. */
		gpio_free(gpio);
		return -ENOMEM;
	}

	node->tgid = task_tgid_nr(current);
	node->pid = task_pid_nr(current);
	get_task_comm(node->process, current);
	node->isKernel = isKernel;
	node->req = *pReqInfo;
	pReqInfo->handle = GpioRequestMgr_insert(node);
	return 0;
}

/**
 * QkGpioApi_cancelRequest() - end a claim
 * @handle: the claim's handle
 *
 * Ends the claim for every holder of the handle. The line and the pin-mux
 * claim are given back at once, or by the last operation that still holds
 * the claim. May sleep.
 *
 * Return: 0 when the claim was ended; -1 if no claim has @handle or its pin
 * is out of range.
 */
int QkGpioApi_cancelRequest(u32 handle)
{
	struct GpioRequestNode *node;

	might_sleep();

	/* Held only while its pin is checked: delete sees others' holds. */
	node = GpioLine_hold(handle, "QkGpioApi_cancelRequest", false);
	if (!node)
		return -1;

	GpioRequestMgr_release(node);
	GpioRequestMgr_delete(handle);
	return 0;
}
