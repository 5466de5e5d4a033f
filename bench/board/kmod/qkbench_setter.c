// SPDX-License-Identifier: GPL-2.0
/*
 * Reaches QkGpio's one-shot setters from user space for the benchmark: the
 * misc device /dev/qkbench_setter takes a struct GpioRequestInfo per
 * command (qkbench_setter.h) and calls QkGpioApi_setHigh() or
 * QkGpioApi_setLow() with its group, number, owner name and mask, as a
 * kernel caller does: a claim, a write and a cancel in one call. The only
 * work added to the setter's is the record's copy in.
 */

#define pr_fmt(fmt) KBUILD_MODNAME ": " fmt

#include <linux/compat.h>
#include <linux/fs.h>
#include <linux/miscdevice.h>
#include <linux/module.h>
#include <linux/string.h>
#include <linux/uaccess.h>

#include "qkbench_setter.h"

static long qkbench_setter_call(const void __user *argp, bool high)
{
	char owner[QK_GPIO_OWNER_NAME_LEN + 1];
	struct GpioRequestInfo info;
	int result;

	if (copy_from_user(&info, argp, sizeof(info)))
		return -EFAULT;
	/* The record's name need not be terminated; the setter's must be. */
	memcpy(owner, info.aOwnerName, sizeof(info.aOwnerName));
	owner[sizeof(info.aOwnerName)] = '\0';
	if (high)
		result = QkGpioApi_setHigh(owner, info.group, info.num,
					   info.DemuxCtrlMask);
	else
		result = QkGpioApi_setLow(owner, info.group, info.num,
					  info.DemuxCtrlMask);
	return result ? -EIO : 0;
}

static long qkbench_setter_ioctl(struct file *file, unsigned int cmd,
				 unsigned long arg)
{
	void __user *argp = (void __user *)arg;

	switch (cmd) {
	case QKBENCH_SETTER_HIGH:
		return qkbench_setter_call(argp, true);
	case QKBENCH_SETTER_LOW:
		return qkbench_setter_call(argp, false);
	default:
		return -ENOTTY;
	}
}

static const struct file_operations qkbench_setter_fops = {
	.owner = THIS_MODULE,
	.unlocked_ioctl = qkbench_setter_ioctl,
	.compat_ioctl = compat_ptr_ioctl,
};

static struct miscdevice qkbench_setter_device = {
	.minor = MISC_DYNAMIC_MINOR,
	.name = QKBENCH_SETTER_DEVICE,
	.fops = &qkbench_setter_fops,
};

module_misc_device(qkbench_setter_device);
MODULE_DESCRIPTION("QkGpio's one-shot setters, reached from user space");
MODULE_LICENSE("GPL");
