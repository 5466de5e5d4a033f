// SPDX-License-Identifier: GPL-2.0
/* Dump of a registry record to the kernel log. */
#include <linux/printk.h>
#include "gpio_request_node.h"

/**
 * GpioRequestNode_print() - log one line describing a claim
 * @pTag: the caller's tag, printed first
 * @node: the record
 *
 * Takes no lock: the registry calls it with its lock held.
 */
void GpioRequestNode_print(const char *pTag,
			   const struct GpioRequestNode *node)
{
	printk(KERN_DEFAULT "@%s->GpioRequestNode_print, GPIO%d_%d, process:%s, tgid:%d, pid:%d, aOwnerName:%s, DemuxCtrlMask: 0x%X, handle: 0x%lX.\n",
	       pTag, node->req.group, node->req.num, node->process,
	       node->tgid, node->pid, node->req.aOwnerName,
	       node->req.DemuxCtrlMask, (unsigned long)node->req.handle);
}
