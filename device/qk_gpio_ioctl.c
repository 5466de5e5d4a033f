// SPDX-License-Identifier: GPL-2.0
/*
 * The ioctl command set of the control device: each command moves its
 * record between the caller and the kernel and calls one operation.
 */
#include <linux/compiler.h>
#include <linux/errno.h>
#include <linux/fcntl.h>
#include <linux/file.h>
#include <linux/fs.h>
#include <linux/kernel.h>
#include <linux/printk.h>
#include <linux/types.h>
#include <linux/uaccess.h>
#include "gpio_claim.h"
#include "gpio_line.h"
#include "gpio_request_node.h"
#include "gpio_watch.h"
#include "qk_gpio.h"
#include "qk_gpio_ioctl.h"

/* Claims made through the device carry caller kind 0: clear drops them. */
#define QK_GPIO_DEVICE_CALLER	0

static long qk_gpio_ioctl_request(void __user *argp)
{
	struct GpioRequestInfo req;
	int res;

	if (copy_from_user(&req, argp, sizeof(req))) {
		printk(KERN_DEFAULT "@qk_gpio_ioctl(), copy_from_user Failed, <case QK_GPIO_REQUEST>!");
		return -1;
	}

	res = QkGpioApi_request(&req, QK_GPIO_DEVICE_CALLER);
	if (res < 0)
		return res;

	/* The claim stands even if the caller cannot be told its handle. */
	if (copy_to_user(argp, &req, sizeof(req))) {
		printk(KERN_DEFAULT "@qk_gpio_ioctl(),copy_to_user Failed, <case QK_GPIO_REQUEST>!");
		return -1;
	}
	return 0;
}

static long qk_gpio_ioctl_cancel(const void __user *argp)
{
	u32 handle;

	if (copy_from_user(&handle, argp, sizeof(handle))) {
		printk(KERN_DEFAULT "copy_from_user Failed, <case QK_GPIO_CANCEL_REQUEST>!");
		return -1;
	}
	return QkGpioApi_cancelRequest(handle);
}

/* @pCase names the command in the copy failure line. */
static __always_inline int qk_gpio_ioctl_value_in(struct GpioValueInfo *pInfo,
				  const void __user *argp, const char *pCase)
{
	if (copy_from_user(pInfo, argp, sizeof(*pInfo))) {
		printk(KERN_DEFAULT "copy_from_user Failed, <case %s>!", pCase);
		return -1;
	}
	return 0;
}

/*
 * The commands that hand the operation's result back in the record's
 * value; @pInCase and @pOutCase name them in the copy failure lines.
 * Inline, so that each command calls its operation directly.
 */
static __always_inline long qk_gpio_ioctl_query(void __user *argp,
						int (*query)(u32 handle),
						const char *pInCase,
						const char *pOutCase)
{
	struct GpioValueInfo info;
	int res;

	if (qk_gpio_ioctl_value_in(&info, argp, pInCase))
		return -1;

	res = query(info.handle);
	if (res < 0)
		return res;

	info.value = res;
	if (copy_to_user(argp, &info, sizeof(info))) {
		printk(KERN_DEFAULT "copy_to_user Failed, <case %s>!", pOutCase);
		return -1;
	}
	return res;
}

/* The direction is in bits 0-7 of value, an output's level in bits 8-15. */
static long qk_gpio_ioctl_set_direction(const void __user *argp)
{
	struct GpioValueInfo info;

	if (qk_gpio_ioctl_value_in(&info, argp, "QK_GPIO_DIRECTION_SET"))
		return -1;
	return QkGpioApi_setDirection(info.handle, info.value & 0xff,
				      (info.value >> 8) & 0xff);
}

static long qk_gpio_ioctl_write(const void __user *argp)
{
	struct GpioValueInfo info;

	if (qk_gpio_ioctl_value_in(&info, argp, "QK_GPIO_WRITE"))
		return -1;
	return GpioLine_write(info.handle, info.value);
}

static long qk_gpio_ioctl_group_write(const void __user *argp)
{
	struct GpioValueInfo info;

	if (qk_gpio_ioctl_value_in(&info, argp, "QK_GPIO_WRITE"))
		return -1;
	return QkGpioApi_writeGroup(info.handle, info.value);
}

static long qk_gpio_ioctl_amplifier(const void __user *argp)
{
	struct GpioValueInfo info;

	if (qk_gpio_ioctl_value_in(&info, argp, "QK_GPIO_WRITE_AUDIO_AMPLIFIER"))
		return -1;
	return QkGpioApi_writeAudioAmplifier(info.handle, info.value);
}

/*
 * The watch's descriptor is installed only once the caller has its
 * record back: a caller that cannot be told gets no descriptor it does
 * not know of.
 */
static long qk_gpio_ioctl_watch(void __user *argp)
{
	struct GpioWatchRequest req;
	struct file *file;
	int fd;
	int res;

	if (copy_from_user(&req, argp, sizeof(req))) {
		printk(KERN_DEFAULT "copy_from_user Failed, <case QK_GPIO_WATCH_EDGES>!");
		return -EFAULT;
	}

	fd = get_unused_fd_flags((req.flags & QK_GPIO_WATCH_NO_CLOEXEC) ?
				 0 : O_CLOEXEC);
	if (fd < 0)
		return fd;
	res = GpioWatch_open(&req, &file);
	if (res) {
		put_unused_fd(fd);
		return res;
	}
	req.fd = fd;
	if (copy_to_user(argp, &req, sizeof(req))) {
		printk(KERN_DEFAULT "copy_to_user Failed, <case QK_GPIO_WATCH_EDGES>!");
		fput(file);
		put_unused_fd(fd);
		return -EFAULT;
	}
	fd_install(fd, file);
	return fd;
}

static long qk_gpio_ioctl_bias(const void __user *argp)
{
	struct GpioValueInfo info;

	if (qk_gpio_ioctl_value_in(&info, argp, "QK_GPIO_BIAS_SET"))
		return -EFAULT;
	return GpioWatch_setBias(info.handle, info.value);
}

/**
 * qk_gpio_ioctl() - the control device's ioctl entry
 * @file: the open file; commands do not depend on it
 * @cmd: the command code, compared as a whole
 * @arg: the user address of the command's record
 *
 * Return: the operation's result: 0, 1 or 2, or -1 or -12, which reach the
 * caller as EPERM and ENOMEM; for QK_GPIO_WATCH_EDGES the watch's
 * descriptor, and for it and QK_GPIO_BIAS_SET 0 or a negative errno. An
 * unknown code gives -1 and logs nothing.
 */
long qk_gpio_ioctl(struct file __always_unused *file, unsigned int cmd,
		   unsigned long arg)
{
	void __user *argp = (void __user *)arg;

	/* Read and write come first: the switch below is a search. */
	if (likely(cmd == QK_GPIO_READ))
		return qk_gpio_ioctl_query(argp, GpioLine_read, "QK_GPIO_READ",
					   "QK_GPIO_READ");
	if (cmd == QK_GPIO_WRITE)
		return qk_gpio_ioctl_write(argp);

	switch (cmd) {
	case QK_GPIO_REQUEST:
		return qk_gpio_ioctl_request(argp);
	case QK_GPIO_CANCEL_REQUEST:
		return qk_gpio_ioctl_cancel(argp);
	case QK_GPIO_DIRECTION_GET:
		return qk_gpio_ioctl_query(argp, QkGpioApi_getDirection,
					 "QK_GPIO_DIRECTION_GET",
					 "QK_GPIO_DIRECTION_GET");
	case QK_GPIO_DIRECTION_SET:
		return qk_gpio_ioctl_set_direction(argp);
	case QK_GPIO_GROUP_READ:
		return qk_gpio_ioctl_query(argp, QkGpioApi_readGroup,
					 "QK_GPIO_READ", "QK_GPIO_GROUP_READ");
	case QK_GPIO_GROUP_WRITE:
		return qk_gpio_ioctl_group_write(argp);
	case QK_GPIO_PRINT:
		GpioRequestNode_dumpAll();
		return 0;
	case QK_GPIO_CLEAR:
		GpioClaim_clear();
		return 0;
	case QK_GPIO_WRITE_AUDIO_AMPLIFIER:
		return qk_gpio_ioctl_amplifier(argp);
	case QK_GPIO_WATCH_EDGES:
		return qk_gpio_ioctl_watch(argp);
	case QK_GPIO_BIAS_SET:
		return qk_gpio_ioctl_bias(argp);
	default:
		return -1;
	}
}
