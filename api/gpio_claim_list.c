// SPDX-License-Identifier: GPL-2.0
/*
 * The listing of the claims, newest first, one line per claim:
 *
 *   handle=0x1 pin=GPIO3_13 bank_pin=GPIO3_B5 owner=audio kind=0
 *   process=qkgpio tgid=71 pid=71 mask=0x0 ended=0
 *
 * (one line, fields in this order, separated by one blank). Owner and
 * process names are caller text, escaped as the log escapes them, with the
 * blank escaped too, so a value never holds a blank or a line end.
 *
 * Each reader gets the listing as it stood at one moment: a read at offset
 * 0 takes a text made from one copy of the registry, and the reader's
 * later pieces come from that text, whatever other readers and claims do
 * meanwhile. Readers are told apart by their open file. A text is dropped
 * once its reader has read to its end; readers that read the same registry
 * share one text. Up to GPIO_CLAIM_LIST_READERS readers may be part way
 * through at once; a reader idle for GPIO_CLAIM_LIST_IDLE gives its place
 * up to a new one. Past that a new reader gets -EAGAIN, and so does a
 * reader whose text was given up: both start again at offset 0.
 */
#include <linux/errno.h>
#include <linux/jiffies.h>
#include <linux/kernel.h>
#include <linux/lockdep.h>
#include <linux/mm.h>
#include <linux/mutex.h>
#include <linux/overflow.h>
#include <linux/string.h>
#include "gpio_claim_list.h"
#include "gpio_request_mgr.h"
#include "gpio_text.h"

/* The longest line: two names of which every byte is escaped, and ids. */
#define GPIO_CLAIM_LIST_LINE_MAX	320

/**
 * struct GpioClaimText - the listing as it stood at one moment
 * @users: the readers reading it, and one for GpioClaimList_latest
 * @generation: the registry's generation it was made from
 * @length: the length of @data
 * @data: the lines
 */
struct GpioClaimText {
	unsigned int users;
	u32 generation;
	size_t length;
	char data[];
};

/**
 * struct GpioClaimReader - a reader part way through the listing
 * @file: the reader's open file; NULL for a free place
 * @text: the text it reads; NULL once it has read to the end
 * @lastUse: the jiffies of its last read
 */
struct GpioClaimReader {
	const void *file;
	struct GpioClaimText *text;
	unsigned long lastUse;
};

/* Protects the readers' places and the texts, their users included. */
static DEFINE_MUTEX(GpioClaimList_lock);
static struct GpioClaimReader GpioClaimList_readers[GPIO_CLAIM_LIST_READERS];
/* The text made last, for the next reader of an unchanged registry. */
static struct GpioClaimText *GpioClaimList_latest;

static size_t GpioClaimList_formatLine(char *line,
				       const struct GpioClaimCopy *copy)
{
	const struct GpioRequestInfo *req = &copy->claim.req;
	char owner[GPIO_TEXT_ESCAPED_SIZE(QK_GPIO_OWNER_NAME_LEN)];
	char process[GPIO_TEXT_ESCAPED_SIZE(TASK_COMM_LEN)];

	GpioText_escape(owner, req->aOwnerName, sizeof(req->aOwnerName),
			GPIO_TEXT_ESCAPE_SPACE);
	GpioText_escape(process, copy->claim.process,
			sizeof(copy->claim.process), GPIO_TEXT_ESCAPE_SPACE);
	return scnprintf(line, GPIO_CLAIM_LIST_LINE_MAX,
			 "handle=0x%X pin=GPIO%u_%u bank_pin=GPIO%u_%c%u owner=%s kind=%d process=%s tgid=%d pid=%d mask=0x%X ended=%d\n",
			 req->handle, req->group, req->num, req->group,
			 (char)('A' + req->num / QK_GPIO_LINES_PER_BANK),
			 req->num % QK_GPIO_LINES_PER_BANK, owner,
			 copy->claim.isKernel, process, copy->claim.tgid,
			 copy->claim.pid, req->DemuxCtrlMask, copy->ended);
}

static void GpioClaimList_put(struct GpioClaimText *text)
{
	lockdep_assert_held(&GpioClaimList_lock);

	if (text && !--text->users)
		kvfree(text);
}

static struct GpioClaimText *GpioClaimList_make(void)
{
	struct GpioRequestSnapshot snap;
	struct GpioClaimText *text;
	unsigned int i;

	if (!GpioRequestMgr_snapshot(&snap))
		return NULL;

	text = kvmalloc(struct_size(text, data,
				    snap.count * GPIO_CLAIM_LIST_LINE_MAX),
			GFP_KERNEL);
	if (text) {
		text->users = 1;
		text->generation = snap.generation;
		text->length = 0;
		for (i = 0; i < snap.count; i++)
			text->length +=
				GpioClaimList_formatLine(text->data +
							 text->length,
							 &snap.copies[i]);
	}
	GpioRequestMgr_freeSnapshot(&snap);
	return text;
}

/* The listing as it stands now, with a use for the caller. */
static struct GpioClaimText *GpioClaimList_now(void)
{
	struct GpioClaimText *text = GpioClaimList_latest;

	lockdep_assert_held(&GpioClaimList_lock);

	if (!text ||
	    text->generation != GpioRequestMgr_currentGeneration()) {
		text = GpioClaimList_make();
		if (!text)
			return NULL;
		GpioClaimList_put(GpioClaimList_latest);
		GpioClaimList_latest = text;
	}
	text->users++;
	return text;
}

static struct GpioClaimReader *GpioClaimList_find(const void *file)
{
	unsigned int i;

	lockdep_assert_held(&GpioClaimList_lock);

	for (i = 0; i < ARRAY_SIZE(GpioClaimList_readers); i++)
		if (GpioClaimList_readers[i].file == file)
			return &GpioClaimList_readers[i];
	return NULL;
}

/*
 * A place for a new reader: a free one, one whose reader has read to the
 * end, or the one idle longest, if idle long enough.
 */
static struct GpioClaimReader *GpioClaimList_place(const void *file)
{
	struct GpioClaimReader *idlest = NULL, *reader;
	unsigned int i;

	lockdep_assert_held(&GpioClaimList_lock);

	for (i = 0; i < ARRAY_SIZE(GpioClaimList_readers); i++) {
		reader = &GpioClaimList_readers[i];
		if (!reader->file || !reader->text)
			goto take;
		if (!idlest || time_before(reader->lastUse, idlest->lastUse))
			idlest = reader;
	}
	if (!time_after_eq(jiffies, idlest->lastUse + GPIO_CLAIM_LIST_IDLE))
		return NULL;
	reader = idlest;
take:
	GpioClaimList_put(reader->text);
	reader->file = file;
	reader->text = NULL;
	return reader;
}

/* The reader at @off; at offset 0 with a new text. */
static struct GpioClaimReader *GpioClaimList_reader(const void *file,
						    loff_t off, ssize_t *pErr)
{
	struct GpioClaimReader *reader = GpioClaimList_find(file);
	struct GpioClaimText *text;

	if (off) {
		if (!reader)
			*pErr = -EAGAIN;
		return reader;
	}

	if (!reader)
		reader = GpioClaimList_place(file);
	if (!reader) {
		*pErr = -EAGAIN;
		return NULL;
	}
	text = GpioClaimList_now();
	if (!text) {
		GpioClaimList_put(reader->text);
		reader->file = NULL;
		reader->text = NULL;
		*pErr = -ENOMEM;
		return NULL;
	}
	GpioClaimList_put(reader->text);
	reader->text = text;
	return reader;
}

/**
 * GpioClaimList_read() - read a piece of the listing
 * @file: the reader's open file, which tells readers apart
 * @buf: receives up to @count bytes
 * @off: where the piece starts in the listing
 * @count: the room in @buf
 *
 * A read at offset 0 starts the reader over with the listing as it stands
 * now; later reads go on in the same text. May sleep.
 *
 * Return: the number of bytes read, 0 at the end, -EAGAIN if the reader
 * must start again at offset 0, or -ENOMEM.
 */
ssize_t GpioClaimList_read(const void *file, char *buf, loff_t off,
			   size_t count)
{
	struct GpioClaimReader *reader;
	struct GpioClaimText *text;
	ssize_t res = 0;

	mutex_lock(&GpioClaimList_lock);
	reader = GpioClaimList_reader(file, off, &res);
	if (!reader || !reader->text)
		goto out_unlock;

	text = reader->text;
	reader->lastUse = jiffies;
	if ((u64)off < text->length) {
		res = min_t(size_t, count, text->length - off);
		memcpy(buf, text->data + off, res);
	}
	/* Read to the end: the text is no longer needed, the place stays. */
	if ((u64)off + res >= text->length) {
		GpioClaimList_put(text);
		reader->text = NULL;
	}
out_unlock:
	mutex_unlock(&GpioClaimList_lock);
	return res;
}

/* Frees the texts at unload. */
void GpioClaimList_destroy(void)
{
	unsigned int i;

	mutex_lock(&GpioClaimList_lock);
	for (i = 0; i < ARRAY_SIZE(GpioClaimList_readers); i++) {
		GpioClaimList_put(GpioClaimList_readers[i].text);
		GpioClaimList_readers[i].file = NULL;
		GpioClaimList_readers[i].text = NULL;
	}
	GpioClaimList_put(GpioClaimList_latest);
	GpioClaimList_latest = NULL;
	mutex_unlock(&GpioClaimList_lock);
}
