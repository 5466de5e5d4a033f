// SPDX-License-Identifier: GPL-2.0
/*
 * The log lines that describe records: one claim, or all of them, newest
 * first, as print and teardown log them. Names that callers chose are
 * escaped, so that they cannot forge lines.
 */
#include <linux/kernel.h>
#include <linux/limits.h>
#include <linux/list.h>
#include <linux/printk.h>
#include "gpio_request_node.h"
#include "gpio_text.h"

/* The tag of the records that print and teardown dump. */
#define QK_GPIO_DUMP_TAG	"GpioRequestMgr_destroy()"

/**
 * GpioRequestNode_print() - log one line describing a claim
 * @pTag: the caller's tag, printed first
 * @claim: the claim, usually a copy taken under the registry lock
 */
void GpioRequestNode_print(const char *pTag, const struct GpioClaim *claim)
{
	char process[GPIO_TEXT_ESCAPED_SIZE(TASK_COMM_LEN)];
	char owner[GPIO_TEXT_ESCAPED_SIZE(QK_GPIO_OWNER_NAME_LEN)];

	printk(KERN_DEFAULT "@%s->GpioRequestNode_print, GPIO%d_%d, process:%s, tgid:%d, pid:%d, aOwnerName:%s, DemuxCtrlMask: 0x%X, handle: 0x%lX.\n",
	       pTag, claim->req.group, claim->req.num,
	       GpioText_escape(process, claim->process,
			       sizeof(claim->process), 0),
	       claim->tgid, claim->pid,
	       GpioText_escape(owner, claim->req.aOwnerName,
			       sizeof(claim->req.aOwnerName), 0),
	       claim->req.DemuxCtrlMask, (unsigned long)claim->req.handle);
}

/**
 * GpioRequestNode_dumpEnded() - log a batch that teardown took
 * @copies: the copies that GpioRequestMgr_endBatch() gave, newest first
 * @count: their number
 *
 * A claim that teardown could not end, since somebody holds it, is
 * reported busy first.
 */
void GpioRequestNode_dumpEnded(const struct GpioClaimCopy *copies,
			       unsigned int count)
{
	unsigned int i;

	for (i = 0; i < count; i++) {
		if (copies[i].busy)
			printk(KERN_DEFAULT "at GpioRequestMgr_destroy() Failed, ReqNode is Busy.\n");
		GpioRequestNode_print(QK_GPIO_DUMP_TAG, &copies[i].claim);
	}
}

/**
 * GpioRequestNode_dumpAll() - log every claim, newest first
 *
 * A batch at a time, so that nothing is logged under the registry lock
 * and no memory is needed. Ends nothing. May sleep.
 */
void GpioRequestNode_dumpAll(void)
{
	struct GpioClaimCopy copies[GPIO_REQUEST_DUMP_BATCH];
	unsigned int count, i;
	u64 seq = U64_MAX;

	while ((count = GpioRequestMgr_copyBatch(&seq, copies,
						 ARRAY_SIZE(copies))))
		for (i = 0; i < count; i++)
			GpioRequestNode_print(QK_GPIO_DUMP_TAG,
					      &copies[i].claim);
}
