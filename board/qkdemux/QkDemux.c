// SPDX-License-Identifier: GPL-2.0
/*
 * QkDemux for the emulated board, and for boards without a pin-mux module
 * of their own: it grants every pin-mux claim unless told to refuse, and
 * records each claim and release where tests can read them.
 *
 * debugfs, in qkdemux/:
 *   log     one line per claim and release since load or the last clear,
 *           oldest first; writing "clear" empties it
 *   refuse  "all R", "pin NAME R", "share P R" or "none": refuse every
 *           claim, the claims of pin NAME, or each claim with probability
 *           P percent, with the non-zero result R; or none
 *   tally   "claims=N refused=N releases=N", then one line per control mask
 *           released, "mask=0x%08x releases=N", in mask order; writing
 *           "clear" zeroes it. Unlike the log it keeps everything, so that
 *           a long run can show each claim released exactly once.
 */

#define pr_fmt(fmt) KBUILD_MODNAME ": " fmt

#include <linux/debugfs.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/mutex.h>
#include <linux/random.h>
#include <linux/seq_file.h>
#include <linux/string.h>
#include <linux/uaccess.h>
#include <linux/xarray.h>

#include "qk_demux.h"

/* The log keeps the newest events; older ones are dropped. */
#define QKDEMUX_LOG_EVENTS	256

enum qkdemux_refusal {
	QKDEMUX_REFUSE_NONE,
	QKDEMUX_REFUSE_ALL,
	QKDEMUX_REFUSE_PIN,
	QKDEMUX_REFUSE_SHARE,
};

/**
 * struct qkdemux_event - one claim or release as it was received
 * @info: the 40 bytes handed over
 * @is_cancel: a release (QkDemuxApi_cancelRequest) rather than a claim
 * @is_kernel: the caller kind of a claim
 * @result: the answer given to a claim
 */
struct qkdemux_event {
	struct DemuxRequestInfo info;
	bool is_cancel;
	int is_kernel;
	int result;
};

static DEFINE_MUTEX(qkdemux_lock);	/* protects everything below */

/* Ring of the newest events: qkdemux_count of them from qkdemux_first on. */
static struct qkdemux_event qkdemux_events[QKDEMUX_LOG_EVENTS];
static unsigned int qkdemux_first;
static unsigned int qkdemux_count;

static enum qkdemux_refusal qkdemux_refusal;
static char qkdemux_refused_pin[QK_DEMUX_PIN_NAME_LEN];
static int qkdemux_refused_result;
static unsigned int qkdemux_refused_percent;

/* The tally: totals, and the release count of each control mask. */
static unsigned long qkdemux_claims;
static unsigned long qkdemux_refused;
static unsigned long qkdemux_releases;
static DEFINE_XARRAY(qkdemux_releases_by_mask);

static struct dentry *qkdemux_debugfs;

static struct qkdemux_event *qkdemux_event(unsigned int age)
{
	lockdep_assert_held(&qkdemux_lock);
	return &qkdemux_events[(qkdemux_first + age) % QKDEMUX_LOG_EVENTS];
}

/* Takes the slot for a new event, dropping the oldest when the ring is full. */
static struct qkdemux_event *qkdemux_new_event(void)
{
	struct qkdemux_event *event;

	lockdep_assert_held(&qkdemux_lock);
	if (qkdemux_count == QKDEMUX_LOG_EVENTS) {
		event = qkdemux_event(0);
		qkdemux_first = (qkdemux_first + 1) % QKDEMUX_LOG_EVENTS;
	} else {
		event = qkdemux_event(qkdemux_count);
		qkdemux_count++;
	}
	memset(event, 0, sizeof(*event));
	return event;
}

static int qkdemux_answer(const struct DemuxRequestInfo *info)
{
	lockdep_assert_held(&qkdemux_lock);
	switch (qkdemux_refusal) {
	case QKDEMUX_REFUSE_ALL:
		return qkdemux_refused_result;
	case QKDEMUX_REFUSE_PIN:
		if (!strncmp(info->pinName, qkdemux_refused_pin,
			     sizeof(info->pinName)))
			return qkdemux_refused_result;
		return 0;
	case QKDEMUX_REFUSE_SHARE:
		if (get_random_u32() % 100 < qkdemux_refused_percent)
			return qkdemux_refused_result;
		return 0;
	default:
		return 0;
	}
}

/**
 * QkDemuxApi_request() - claim a pin for its GPIO function
 * @pInfo: the claim; read during the call only
 * @isKernel: the caller kind, recorded as given
 *
 * May sleep.
 *
 * Return: 0 when the claim is granted, else the refusal's non-zero result.
 */
int QkDemuxApi_request(struct DemuxRequestInfo *pInfo, int isKernel)
{
	struct qkdemux_event *event;
	int result;

	if (WARN_ON(!pInfo))
		return -EINVAL;

	mutex_lock(&qkdemux_lock);
	result = qkdemux_answer(pInfo);
	event = qkdemux_new_event();
	event->info = *pInfo;
	event->is_kernel = isKernel;
	event->result = result;
	qkdemux_claims++;
	if (result)
		qkdemux_refused++;
	mutex_unlock(&qkdemux_lock);

	return result;
}
EXPORT_SYMBOL_GPL(QkDemuxApi_request);

/*
 * A count that cannot be stored is lost from the tally, which then shows
 * fewer releases than were made: a test reading it fails rather than passes.
 */
static void qkdemux_count_release(u32 mask)
{
	unsigned long releases;

	lockdep_assert_held(&qkdemux_lock);
	qkdemux_releases++;
	releases = xa_to_value(xa_load(&qkdemux_releases_by_mask, mask));
	if (xa_err(xa_store(&qkdemux_releases_by_mask, mask,
			    xa_mk_value(releases + 1), GFP_KERNEL)))
		pr_warn_once("tally of mask 0x%08x lost\n", mask);
}

/**
 * QkDemuxApi_cancelRequest() - release a pin claimed before
 * @pInfo: the claim being released; read during the call only
 *
 * May sleep.
 *
 * Return: 0.
 */
int QkDemuxApi_cancelRequest(struct DemuxRequestInfo *pInfo)
{
	struct qkdemux_event *event;

	if (WARN_ON(!pInfo))
		return -EINVAL;

	mutex_lock(&qkdemux_lock);
	event = qkdemux_new_event();
	event->info = *pInfo;
	event->is_cancel = true;
	qkdemux_count_release(pInfo->ctrlMask);
	mutex_unlock(&qkdemux_lock);

	return 0;
}
EXPORT_SYMBOL_GPL(QkDemuxApi_cancelRequest);

static void qkdemux_show_event(struct seq_file *s,
			       const struct qkdemux_event *event)
{
	const struct DemuxRequestInfo *info = &event->info;

	/* Escaped, so that a name cannot break its line; raw has the bytes. */
	seq_printf(s, "%s pin=%*pE owner=%*pE mask=0x%08x",
		   event->is_cancel ? "cancel" : "request",
		   (int)strnlen(info->pinName, sizeof(info->pinName)),
		   info->pinName,
		   (int)strnlen(info->ownerName, sizeof(info->ownerName)),
		   info->ownerName, info->ctrlMask);
	if (!event->is_cancel)
		seq_printf(s, " kernel=%d result=%d", event->is_kernel,
			   event->result);
	seq_printf(s, " raw=%*phN\n", (int)sizeof(*info), info);
}

static int qkdemux_log_show(struct seq_file *s, void *unused)
{
	unsigned int age;

	mutex_lock(&qkdemux_lock);
	for (age = 0; age < qkdemux_count; age++)
		qkdemux_show_event(s, qkdemux_event(age));
	mutex_unlock(&qkdemux_lock);
	return 0;
}

static int qkdemux_log_open(struct inode *inode, struct file *file)
{
	return single_open(file, qkdemux_log_show, NULL);
}

/*
 * Copies a command of a few words from user space, without surrounding
 * white space. Return: the command in @buf, or an ERR_PTR.
 */
static char *qkdemux_command(char *buf, size_t size, const char __user *ubuf,
			     size_t count)
{
	if (count >= size)
		return ERR_PTR(-EINVAL);
	if (copy_from_user(buf, ubuf, count))
		return ERR_PTR(-EFAULT);
	buf[count] = '\0';
	return strim(buf);
}

static ssize_t qkdemux_log_write(struct file *file, const char __user *ubuf,
				 size_t count, loff_t *ppos)
{
	char buf[16];
	char *cmd;

	cmd = qkdemux_command(buf, sizeof(buf), ubuf, count);
	if (IS_ERR(cmd))
		return PTR_ERR(cmd);
	if (strcmp(cmd, "clear"))
		return -EINVAL;

	mutex_lock(&qkdemux_lock);
	qkdemux_first = 0;
	qkdemux_count = 0;
	mutex_unlock(&qkdemux_lock);
	return count;
}

static int qkdemux_refuse_show(struct seq_file *s, void *unused)
{
	mutex_lock(&qkdemux_lock);
	switch (qkdemux_refusal) {
	case QKDEMUX_REFUSE_ALL:
		seq_printf(s, "all %d\n", qkdemux_refused_result);
		break;
	case QKDEMUX_REFUSE_PIN:
		seq_printf(s, "pin %s %d\n", qkdemux_refused_pin,
			   qkdemux_refused_result);
		break;
	case QKDEMUX_REFUSE_SHARE:
		seq_printf(s, "share %u %d\n", qkdemux_refused_percent,
			   qkdemux_refused_result);
		break;
	default:
		seq_puts(s, "none\n");
		break;
	}
	mutex_unlock(&qkdemux_lock);
	return 0;
}

static int qkdemux_refuse_open(struct inode *inode, struct file *file)
{
	return single_open(file, qkdemux_refuse_show, NULL);
}

/* Parses the non-zero result that ends a refusal. */
static int qkdemux_parse_result(char *text, int *result)
{
	if (!text || kstrtoint(text, 10, result) || !*result)
		return -EINVAL;
	return 0;
}

static ssize_t qkdemux_refuse_write(struct file *file,
				    const char __user *ubuf, size_t count,
				    loff_t *ppos)
{
	char pin[QK_DEMUX_PIN_NAME_LEN] = "";
	enum qkdemux_refusal refusal;
	unsigned int percent = 0;
	char buf[64];
	char *cmd, *word;
	int result = 0;

	cmd = qkdemux_command(buf, sizeof(buf), ubuf, count);
	if (IS_ERR(cmd))
		return PTR_ERR(cmd);

	word = strsep(&cmd, " ");
	if (!strcmp(word, "none") && !cmd) {
		refusal = QKDEMUX_REFUSE_NONE;
	} else if (!strcmp(word, "all")) {
		refusal = QKDEMUX_REFUSE_ALL;
		if (qkdemux_parse_result(cmd, &result))
			return -EINVAL;
	} else if (!strcmp(word, "pin")) {
		refusal = QKDEMUX_REFUSE_PIN;
		word = strsep(&cmd, " ");
		if (!word || !*word || strscpy(pin, word, sizeof(pin)) < 0 ||
		    qkdemux_parse_result(cmd, &result))
			return -EINVAL;
	} else if (!strcmp(word, "share")) {
		refusal = QKDEMUX_REFUSE_SHARE;
		word = strsep(&cmd, " ");
		if (!word || kstrtouint(word, 10, &percent) || percent > 100 ||
		    qkdemux_parse_result(cmd, &result))
			return -EINVAL;
	} else {
		return -EINVAL;
	}

	mutex_lock(&qkdemux_lock);
	qkdemux_refusal = refusal;
	qkdemux_refused_percent = percent;
	memcpy(qkdemux_refused_pin, pin, sizeof(pin));
	qkdemux_refused_result = result;
	mutex_unlock(&qkdemux_lock);
	return count;
}

static int qkdemux_tally_show(struct seq_file *s, void *unused)
{
	unsigned long mask;
	void *entry;

	mutex_lock(&qkdemux_lock);
	seq_printf(s, "claims=%lu refused=%lu releases=%lu\n", qkdemux_claims,
		   qkdemux_refused, qkdemux_releases);
	xa_for_each(&qkdemux_releases_by_mask, mask, entry)
		seq_printf(s, "mask=0x%08lx releases=%lu\n", mask,
			   xa_to_value(entry));
	mutex_unlock(&qkdemux_lock);
	return 0;
}

static int qkdemux_tally_open(struct inode *inode, struct file *file)
{
	/* Room for a long run's masks: seq_file retries with twice the size. */
	return single_open_size(file, qkdemux_tally_show, NULL, 1 << 20);
}

static ssize_t qkdemux_tally_write(struct file *file, const char __user *ubuf,
				   size_t count, loff_t *ppos)
{
	char buf[16];
	char *cmd;

	cmd = qkdemux_command(buf, sizeof(buf), ubuf, count);
	if (IS_ERR(cmd))
		return PTR_ERR(cmd);
	if (strcmp(cmd, "clear"))
		return -EINVAL;

	mutex_lock(&qkdemux_lock);
	qkdemux_claims = 0;
	qkdemux_refused = 0;
	qkdemux_releases = 0;
	xa_destroy(&qkdemux_releases_by_mask);
	mutex_unlock(&qkdemux_lock);
	return count;
}

static const struct file_operations qkdemux_log_fops = {
	.owner = THIS_MODULE,
	.open = qkdemux_log_open,
	.read = seq_read,
	.write = qkdemux_log_write,
	.llseek = seq_lseek,
	.release = single_release,
};

static const struct file_operations qkdemux_refuse_fops = {
	.owner = THIS_MODULE,
	.open = qkdemux_refuse_open,
	.read = seq_read,
	.write = qkdemux_refuse_write,
	.llseek = seq_lseek,
	.release = single_release,
};

static const struct file_operations qkdemux_tally_fops = {
	.owner = THIS_MODULE,
	.open = qkdemux_tally_open,
	.read = seq_read,
	.write = qkdemux_tally_write,
	.llseek = seq_lseek,
	.release = single_release,
};

static int __init qkdemux_init(void)
{
	qkdemux_debugfs = debugfs_create_dir("qkdemux", NULL);
	debugfs_create_file("log", 0644, qkdemux_debugfs, NULL,
			    &qkdemux_log_fops);
	debugfs_create_file("refuse", 0644, qkdemux_debugfs, NULL,
			    &qkdemux_refuse_fops);
	debugfs_create_file("tally", 0644, qkdemux_debugfs, NULL,
			    &qkdemux_tally_fops);
	return 0;
}

static void __exit qkdemux_exit(void)
{
	debugfs_remove_recursive(qkdemux_debugfs);
	xa_destroy(&qkdemux_releases_by_mask);
}

module_init(qkdemux_init);
module_exit(qkdemux_exit);

MODULE_DESCRIPTION("Pin-mux claims for the emulated QkGpio board: grants, records, refuses on request");
MODULE_LICENSE("GPL");
