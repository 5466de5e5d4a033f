// SPDX-License-Identifier: GPL-2.0
/*
 * The listing of the claims, newest first, one line per claim:
 *
 *   handle=0x1 pin=GPIO3_13 bank_pin=GPIO3_B5 owner=audio kind=0
 *   process=qkgpio tgid=71 pid=71 mask=0x0 ended=0
 *
 * (one line, fields in this order, separated by one blank). Owner and
 * process names are caller text: every byte outside '!'..'~', and the
 * backslash, is written as \xHH, so a value never holds a blank or a line
 * end.
 *
 * The text is made from a copy of the registry, outside its lock, when a
 * reader starts at offset 0 and the registry has changed since the text
 * was made; later pieces of the same read come from the same text, so one
 * reader sees one consistent listing whatever its buffer size.
 */
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/mm.h>
#include <linux/mutex.h>
#include <linux/slab.h>
#include <linux/string.h>
#include "gpio_claim_list.h"
#include "gpio_request_mgr.h"

/* The longest line: two names of which every byte is escaped, and ids. */
#define GPIO_CLAIM_LIST_LINE_MAX	320

/* Protects the text below. */
static DEFINE_MUTEX(GpioClaimList_lock);
static char *GpioClaimList_text;
static size_t GpioClaimList_length;
static u32 GpioClaimList_generation;

static void GpioClaimList_escape(char *out, const char *src, size_t max)
{
	size_t i;

	for (i = 0; i < max && src[i]; i++) {
		unsigned char c = src[i];

		if (c > ' ' && c <= '~' && c != '\\') {
			*out++ = c;
			continue;
		}
		*out++ = '\\';
		*out++ = 'x';
		*out++ = hex_asc_hi(c);
		*out++ = hex_asc_lo(c);
	}
	*out = '\0';
}

static size_t GpioClaimList_formatLine(char *line,
				       const struct GpioClaimCopy *copy)
{
	const struct GpioRequestInfo *req = &copy->claim.req;
	char owner[4 * QK_GPIO_OWNER_NAME_LEN + 1];
	char process[4 * TASK_COMM_LEN + 1];

	GpioClaimList_escape(owner, req->aOwnerName, sizeof(req->aOwnerName));
	GpioClaimList_escape(process, copy->claim.process,
			     sizeof(copy->claim.process));
	return scnprintf(line, GPIO_CLAIM_LIST_LINE_MAX,
			 "handle=0x%X pin=GPIO%u_%u bank_pin=GPIO%u_%c%u owner=%s kind=%d process=%s tgid=%d pid=%d mask=0x%X ended=%d\n",
			 req->handle, req->group, req->num, req->group,
			 (char)('A' + req->num / QK_GPIO_LINES_PER_BANK),
			 req->num % QK_GPIO_LINES_PER_BANK, owner,
			 copy->claim.isKernel, process, copy->claim.tgid,
			 copy->claim.pid, req->DemuxCtrlMask, copy->ended);
}

static int GpioClaimList_make(void)
{
	struct GpioRequestSnapshot snap;
	size_t length = 0;
	unsigned int i;
	char *text;

	if (!GpioRequestMgr_snapshot(&snap, NULL))
		return -ENOMEM;

	text = kvmalloc(snap.count * GPIO_CLAIM_LIST_LINE_MAX + 1, GFP_KERNEL);
	if (!text) {
		GpioRequestMgr_freeSnapshot(&snap);
		return -ENOMEM;
	}
	for (i = 0; i < snap.count; i++)
		length += GpioClaimList_formatLine(text + length,
						   &snap.copies[i]);

	kvfree(GpioClaimList_text);
	GpioClaimList_text = text;
	GpioClaimList_length = length;
	GpioClaimList_generation = snap.generation;
	GpioRequestMgr_freeSnapshot(&snap);
	return 0;
}

/**
 * GpioClaimList_read() - read a piece of the listing
 * @buf: receives up to @count bytes
 * @off: where the piece starts in the listing
 * @count: the room in @buf
 *
 * May sleep.
 *
 * Return: the number of bytes read, 0 at the end, or -ENOMEM.
 */
ssize_t GpioClaimList_read(char *buf, loff_t off, size_t count)
{
	ssize_t res = 0;

	mutex_lock(&GpioClaimList_lock);
	if (!GpioClaimList_text ||
	    (!off && GpioClaimList_generation !=
			     GpioRequestMgr_currentGeneration())) {
		res = GpioClaimList_make();
		if (res)
			goto out_unlock;
	}
	if ((u64)off < GpioClaimList_length) {
		res = min_t(size_t, count, GpioClaimList_length - off);
		memcpy(buf, GpioClaimList_text + off, res);
	}
out_unlock:
	mutex_unlock(&GpioClaimList_lock);
	return res;
}

/* Frees the text at unload. */
void GpioClaimList_destroy(void)
{
	mutex_lock(&GpioClaimList_lock);
	kvfree(GpioClaimList_text);
	GpioClaimList_text = NULL;
	GpioClaimList_length = 0;
	mutex_unlock(&GpioClaimList_lock);
}
