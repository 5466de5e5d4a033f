// SPDX-License-Identifier: GPL-2.0
/*
 * The reference device: the least work a READ or WRITE of QkGpio can do.
 * It claims one line of the board's GPIO controller at load and keeps its
 * descriptor; each command copies the record in, touches that line and,
 * for a read, copies the record back. No lookup, no lock, no hold: the
 * benchmark measures QkGpio's calls against these.
 *
 * The writes copy nothing back, because QkGpio's WRITE does not either.
 * The line is an output driving low from load on; module parameter "line"
 * picks its global number.
 */

#define pr_fmt(fmt) KBUILD_MODNAME ": " fmt

#include <linux/compat.h>
#include <linux/fs.h>
#include <linux/gpio.h>
#include <linux/gpio/consumer.h>
#include <linux/miscdevice.h>
#include <linux/module.h>
#include <linux/uaccess.h>

#include "qkboard_limit.h"

static unsigned int qkboard_limit_line = 110;
module_param_named(line, qkboard_limit_line, uint, 0444);
MODULE_PARM_DESC(line, "global number of the line to claim (default 110)");

/* Set at load, before the device exists; only read afterwards. */
static struct gpio_desc *qkboard_limit_desc;

static long qkboard_limit_read(void __user *argp)
{
	struct GpioValueInfo info;
	int level;

	if (copy_from_user(&info, argp, sizeof(info)))
		return -EFAULT;
	level = gpiod_get_raw_value(qkboard_limit_desc);
	if (level < 0)
		return level;
	info.value = level;
	if (copy_to_user(argp, &info, sizeof(info)))
		return -EFAULT;
	return level;
}

static long qkboard_limit_write(const void __user *argp, bool checked)
{
	struct GpioValueInfo info;

	if (copy_from_user(&info, argp, sizeof(info)))
		return -EFAULT;
	if (checked &&
	    gpiod_get_direction(qkboard_limit_desc) != GPIO_LINE_DIRECTION_OUT)
		return -EPERM;
	gpiod_set_raw_value(qkboard_limit_desc, info.value);
	return 0;
}

static long qkboard_limit_ioctl(struct file *file, unsigned int cmd,
				unsigned long arg)
{
	void __user *argp = (void __user *)arg;

	switch (cmd) {
	case QKBOARD_LIMIT_READ:
		return qkboard_limit_read(argp);
	case QKBOARD_LIMIT_WRITE:
		return qkboard_limit_write(argp, false);
	case QKBOARD_LIMIT_WRITE_CHECKED:
		return qkboard_limit_write(argp, true);
	default:
		return -ENOTTY;
	}
}

static const struct file_operations qkboard_limit_fops = {
	.owner = THIS_MODULE,
	.unlocked_ioctl = qkboard_limit_ioctl,
	.compat_ioctl = compat_ptr_ioctl,
};

static struct miscdevice qkboard_limit_device = {
	.minor = MISC_DYNAMIC_MINOR,
	.name = QKBOARD_LIMIT_DEVICE,
	.fops = &qkboard_limit_fops,
};

static int __init qkboard_limit_init(void)
{
	int err;

	err = gpio_request_one(qkboard_limit_line, GPIOF_OUT_INIT_LOW,
			       KBUILD_MODNAME);
	if (err) {
		pr_err("cannot claim line %u: %d\n", qkboard_limit_line, err);
		return err;
	}
	qkboard_limit_desc = gpio_to_desc(qkboard_limit_line);

	err = misc_register(&qkboard_limit_device);
	if (err)
		goto err_free_line;
	return 0;

err_free_line:
	gpio_free(qkboard_limit_line);
	return err;
}

static void __exit qkboard_limit_exit(void)
{
	misc_deregister(&qkboard_limit_device);
	gpio_free(qkboard_limit_line);
}

module_init(qkboard_limit_init);
module_exit(qkboard_limit_exit);
MODULE_DESCRIPTION("The least work of a line read or write, for comparison");
MODULE_LICENSE("GPL");
