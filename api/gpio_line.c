// SPDX-License-Identifier: GPL-2.0
/* Steps shared by the operations on a claimed line. */
#include <linux/gpio.h>
#include <linux/gpio/consumer.h>
#include <linux/printk.h>
#include "gpio_line.h"
#include "gpio_map_num.h"
#include "gpio_request_mgr.h"

/**
 * GpioLine_hold() - take a hold on a claim and check its pin
 * @handle: the claim's handle
 * @pOp: the operation's name, as its log lines give it
 * @errorTag: whether the operation's not-occupied line carries " <Error>"
 *
 * Logs the operation's line when no claim has @handle or the claim's pin is
 * out of range.
 *
 * Return: the record, held, or NULL with no hold kept.
 */
struct GpioRequestNode *GpioLine_hold(u32 handle, const char *pOp,
				      bool errorTag)
{
	struct GpioRequestNode *node;

	node = GpioRequestMgr_acquire(handle);
	if (!node) {
		printk(KERN_DEFAULT "at %s() Gpio is not Occupied%s, handle: 0x%lX!\n",
		       pOp, errorTag ? " <Error>" : "", (unsigned long)handle);
		return NULL;
	}

	if (!GpioPin_inRange(node->req.group, node->req.num)) {
		printk(KERN_DEFAULT "at %s(), Invalid Group or Num: GPIO%d_%d [%d, %d].\n",
		       pOp, node->req.group, node->req.num,
		       QK_GPIO_GROUP_COUNT, QK_GPIO_LINES_PER_GROUP);
		GpioRequestMgr_release(node);
		return NULL;
	}

	return node;
}

/* The descriptor of a held claim's line, whose pin is known to be valid. */
struct gpio_desc *GpioLine_desc(const struct GpioRequestNode *node)
{
	return gpio_to_desc(GpioMapNum(node->req.group, node->req.num));
}

/**
 * GpioLine_isOutput() - check that a held claim's line may be driven
 * @handle: the claim's handle
 * @node: the claim, held by the caller
 *
 * Asks QkGpioApi_getDirection(), which takes a hold of its own, and logs the
 * refusal of a line that is not an output under the name of
 * QkGpioApi_write(), for which the check is made.
 *
 * Return: true if the line is an output.
 */
bool GpioLine_isOutput(u32 handle, const struct GpioRequestNode *node)
{
	if (QkGpioApi_getDirection(handle) == 1)
		return true;

	printk(KERN_DEFAULT "at QkGpioApi_write(), Dir is IN: GPIO%d_%d <WARNING>!\n",
	       node->req.group, node->req.num);
	return false;
}
