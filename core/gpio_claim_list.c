// SPDX-License-Identifier: GPL-2.0
/*
 * The listing of the claims, newest first, one line per claim:
 *
 *   handle=0x1 pin=GPIO3_13 bank_pin=GPIO3_B5 owner=audio kind=0
 *   process=qkgpio tgid=71 pid=71 mask=0x0 ended=0
 *
 * (one line, fields in this order, separated by one blank). Owner and
 * process names are caller text, escaped as the log escapes them, with the
 * blank escaped too, so a value never holds a blank or a line end. The
 * watches' records give a claim with the same fields, but ended.
 *
 * The text is made from one copy of the claims, taken as a new watch
 * takes them, so that it shows the claims as they stood at one moment,
 * however it is read. The ids are given as the PID namespace of the proc
 * mount it is read through sees them, 0 for a task outside it, as
 * /proc/PID gives them; the log keeps those of the initial namespace.
 */
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/mm.h>
#include <linux/pid.h>
#include <linux/seq_file.h>
#include "gpio_claim.h"
#include "gpio_claim_list.h"
#include "gpio_pin.h"
#include "gpio_text.h"

/* What most lines take: names without escapes. */
#define GPIO_CLAIM_LIST_LINE_TYPICAL	128

/**
 * GpioClaimList_translateIds() - give a copy's ids as a namespace sees them
 * @copy: a copy of a claim, whose references are still valid: taken under
 *	the registry lock while its record stands, or holding its own
 * @ns: the reader's PID namespace
 *
 * The ids become those that @ns gives the requesting task, 0 if the task
 * is outside it; the copy keeps no references. Takes no lock and does not
 * sleep, so that it runs under the raw spinlocks.
 */
void GpioClaimList_translateIds(struct GpioClaim *copy,
				struct pid_namespace *ns)
{
	copy->tgid = pid_nr_ns(copy->tgidRef, ns);
	copy->pid = pid_nr_ns(copy->pidRef, ns);
	copy->tgidRef = NULL;
	copy->pidRef = NULL;
}

/**
 * GpioClaimList_formatClaim() - write a claim's fields as the listing does
 * @buf: receives the fields, zero-terminated, without a line end
 * @size: the room in @buf
 * @claim: the claim
 *
 * Return: the length written.
 */
size_t GpioClaimList_formatClaim(char *buf, size_t size,
				 const struct GpioClaim *claim)
{
	const struct GpioRequestInfo *req = &claim->req;
	char owner[GPIO_TEXT_ESCAPED_SIZE(QK_GPIO_OWNER_NAME_LEN)];
	char process[GPIO_TEXT_ESCAPED_SIZE(TASK_COMM_LEN)];

	GpioText_escape(owner, req->aOwnerName, sizeof(req->aOwnerName),
			GPIO_TEXT_ESCAPE_SPACE);
	GpioText_escape(process, claim->process, sizeof(claim->process),
			GPIO_TEXT_ESCAPE_SPACE);
	return scnprintf(buf, size,
			 "handle=0x%X pin=GPIO%u_%u bank_pin=GPIO%u_%c%u owner=%s kind=%d process=%s tgid=%d pid=%d mask=0x%X",
			 req->handle, req->group, req->num, req->group,
			 GpioPin_bankLetter(req->num), GpioPin_bankLine(req->num),
			 owner,
			 claim->isKernel, process, claim->tgid, claim->pid,
			 req->DemuxCtrlMask);
}

/**
 * GpioClaimList_bufferSize() - the room a listing of the claims takes
 *
 * Return: enough for the claims that stand now, as most lines read.
 */
size_t GpioClaimList_bufferSize(void)
{
	return PAGE_SIZE + (size_t)GpioRequestMgr_claimCount() *
				   GPIO_CLAIM_LIST_LINE_TYPICAL;
}

/**
 * GpioClaimList_show() - write the listing as the claims stand now
 * @m: the listing's text; its private data is the reader's PID namespace
 * @v: unused
 *
 * A claim whose last hold was put, waiting for its retire, is listed
 * ended, as the watches see it: its line is given back only then. May
 * sleep.
 *
 * Return: 0; -ENOMEM if no memory was left for the copy of the claims;
 * -EINTR if the reader was killed while it waited for it.
 */
int GpioClaimList_show(struct seq_file *m, void __always_unused *v)
{
	char line[GPIO_CLAIM_LIST_LINE_MAX];
	struct GpioClaimStanding standing;
	const struct GpioClaimEvent *record;
	unsigned int i;
	int res;

	res = GpioClaim_collect(&standing, m->private);
	if (res)
		return res;

	/* Newest first; the last record is the synced one. */
	for (i = standing.count - 1; i-- > 0;) {
		record = &standing.records[i];
		GpioClaimList_formatClaim(line, sizeof(line), &record->claim);
		seq_printf(m, "%s ended=%d\n", line, record->held);
	}
	kvfree(standing.records);
	return 0;
}
