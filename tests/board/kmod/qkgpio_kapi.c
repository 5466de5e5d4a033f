// SPDX-License-Identifier: GPL-2.0
/*
 * Lets the board tests call QkGpio's exported functions as a kernel module
 * does. A test writes one command to debugfs qkgpio-kapi/call and reads the
 * answer back from the same file:
 *
 *   request GROUP NUM OWNER MASK KIND  ->  "result=R handle=0xH"
 *   cancel H | getdir H | read H | readgroup H        ->  "result=R"
 *   setdir H DIR LEVEL | write H LEVEL | amp H COUNT  ->  "result=R"
 *   writegroup H VALUE                                ->  "result=R"
 *   sethigh OWNER GROUP NUM MASK | setlow ...         ->  "result=R"
 *   init | destroy                                    ->  "result=R"
 *
 * OWNER "-" stands for the empty owner name. Numbers are decimal or 0x hex.
 */

#define pr_fmt(fmt) KBUILD_MODNAME ": " fmt

#include <linux/debugfs.h>
#include <linux/fs.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/mutex.h>
#include <linux/string.h>
#include <linux/uaccess.h>

#include <qk_gpio.h>

#define QKGPIO_KAPI_OWNER_LEN	40
#define QKGPIO_KAPI_ANSWER_LEN	64

static DEFINE_MUTEX(qkgpio_kapi_lock);	/* protects qkgpio_kapi_answer */
static char qkgpio_kapi_answer[QKGPIO_KAPI_ANSWER_LEN];
static struct dentry *qkgpio_kapi_debugfs;

/* "-" names the empty owner: a command line cannot carry an empty word. */
static const char *qkgpio_kapi_owner(const char *word)
{
	return strcmp(word, "-") ? word : "";
}

static int qkgpio_kapi_request(const char *args, char *answer, size_t size)
{
	char owner[QKGPIO_KAPI_OWNER_LEN];
	struct GpioRequestInfo info;
	u32 group, num, mask;
	const char *name;
	int kind, result;

	if (sscanf(args, "%i %i %39s %i %i", &group, &num, owner, &mask,
		   &kind) != 5)
		return -EINVAL;

	memset(&info, 0, sizeof(info));
	info.group = group;
	info.num = num;
	/* Up to all 16 bytes, unterminated: the request cuts the name. */
	name = qkgpio_kapi_owner(owner);
	memcpy(info.aOwnerName, name,
	       min(strlen(name), sizeof(info.aOwnerName)));
	info.DemuxCtrlMask = mask;
	result = QkGpioApi_request(&info, kind);
	snprintf(answer, size, "result=%d handle=0x%X\n", result, info.handle);
	return 0;
}

static int qkgpio_kapi_setter(const char *args, bool high, char *answer,
			      size_t size)
{
	char owner[QKGPIO_KAPI_OWNER_LEN];
	u32 group, num, mask;
	const char *name;
	int result;

	if (sscanf(args, "%39s %i %i %i", owner, &group, &num, &mask) != 4)
		return -EINVAL;

	name = qkgpio_kapi_owner(owner);
	if (high)
		result = QkGpioApi_setHigh(name, group, num, mask);
	else
		result = QkGpioApi_setLow(name, group, num, mask);
	snprintf(answer, size, "result=%d\n", result);
	return 0;
}

/* Commands that name a handle and up to two more numbers. */
static int qkgpio_kapi_handle_op(const char *op, const char *args,
				 char *answer, size_t size)
{
	u32 handle, first = 0, second = 0;
	int words, result;

	words = sscanf(args, "%i %i %i", &handle, &first, &second);
	if (words < 1)
		return -EINVAL;

	if (!strcmp(op, "cancel") && words == 1)
		result = QkGpioApi_cancelRequest(handle);
	else if (!strcmp(op, "getdir") && words == 1)
		result = QkGpioApi_getDirection(handle);
	else if (!strcmp(op, "read") && words == 1)
		result = QkGpioApi_read(handle);
	else if (!strcmp(op, "readgroup") && words == 1)
		result = QkGpioApi_readGroup(handle);
	else if (!strcmp(op, "setdir") && words == 3)
		result = QkGpioApi_setDirection(handle, first, second);
	else if (!strcmp(op, "write") && words == 2)
		result = QkGpioApi_write(handle, first);
	else if (!strcmp(op, "amp") && words == 2)
		result = QkGpioApi_writeAudioAmplifier(handle, first);
	else if (!strcmp(op, "writegroup") && words == 2)
		result = QkGpioApi_writeGroup(handle, first);
	else
		return -EINVAL;

	snprintf(answer, size, "result=%d\n", result);
	return 0;
}

static int qkgpio_kapi_run(char *line, char *answer, size_t size)
{
	char *op = strsep(&line, " ");
	int result;

	if (!line) {
		if (!strcmp(op, "init"))
			result = QkGpioApi_init();
		else if (!strcmp(op, "destroy"))
			result = QkGpioApi_destroy();
		else
			return -EINVAL;
		snprintf(answer, size, "result=%d\n", result);
		return 0;
	}
	if (!strcmp(op, "request"))
		return qkgpio_kapi_request(line, answer, size);
	if (!strcmp(op, "sethigh"))
		return qkgpio_kapi_setter(line, true, answer, size);
	if (!strcmp(op, "setlow"))
		return qkgpio_kapi_setter(line, false, answer, size);
	return qkgpio_kapi_handle_op(op, line, answer, size);
}

static ssize_t qkgpio_kapi_write(struct file *file, const char __user *ubuf,
				 size_t count, loff_t *ppos)
{
	char answer[QKGPIO_KAPI_ANSWER_LEN] = "";
	char buf[128];
	int ret;

	if (count >= sizeof(buf))
		return -EINVAL;
	if (copy_from_user(buf, ubuf, count))
		return -EFAULT;
	buf[count] = '\0';

	ret = qkgpio_kapi_run(strim(buf), answer, sizeof(answer));
	if (ret)
		return ret;

	mutex_lock(&qkgpio_kapi_lock);
	memcpy(qkgpio_kapi_answer, answer, sizeof(answer));
	mutex_unlock(&qkgpio_kapi_lock);
	return count;
}

static ssize_t qkgpio_kapi_read(struct file *file, char __user *ubuf,
				size_t count, loff_t *ppos)
{
	char answer[QKGPIO_KAPI_ANSWER_LEN];

	mutex_lock(&qkgpio_kapi_lock);
	memcpy(answer, qkgpio_kapi_answer, sizeof(answer));
	mutex_unlock(&qkgpio_kapi_lock);

	return simple_read_from_buffer(ubuf, count, ppos, answer,
				       strnlen(answer, sizeof(answer)));
}

static const struct file_operations qkgpio_kapi_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.read = qkgpio_kapi_read,
	.write = qkgpio_kapi_write,
	.llseek = default_llseek,
};

static int __init qkgpio_kapi_init(void)
{
	qkgpio_kapi_debugfs = debugfs_create_dir("qkgpio-kapi", NULL);
	debugfs_create_file("call", 0600, qkgpio_kapi_debugfs, NULL,
			    &qkgpio_kapi_fops);
	return 0;
}

static void __exit qkgpio_kapi_exit(void)
{
	debugfs_remove_recursive(qkgpio_kapi_debugfs);
}

module_init(qkgpio_kapi_init);
module_exit(qkgpio_kapi_exit);

MODULE_DESCRIPTION("Calls QkGpio's exported functions for the board tests");
MODULE_LICENSE("GPL");
