// SPDX-License-Identifier: GPL-2.0
/*
 * Holds the name "qk_gpio" among the misc devices, so that a test can watch
 * QkGpio's load fail when its device cannot be registered.
 */

#include <linux/fs.h>
#include <linux/miscdevice.h>
#include <linux/module.h>

static const struct file_operations qkgpio_dupdev_fops = {
	.owner = THIS_MODULE,
};

static struct miscdevice qkgpio_dupdev = {
	.minor = MISC_DYNAMIC_MINOR,
	.name = "qk_gpio",
	.fops = &qkgpio_dupdev_fops,
};

module_misc_device(qkgpio_dupdev);

MODULE_DESCRIPTION("A misc device named qk_gpio, for QkGpio's board tests");
MODULE_LICENSE("GPL");
