// SPDX-License-Identifier: GPL-2.0
/*
 * The misc device "qk_gpio": user space sends its commands to it as
 * ioctls (qk_gpio_ioctl.c). Claims belong to the registry, not to open
 * files: opening and closing the device do nothing, and closing it
 * cancels no claim.
 */
#include <linux/compat.h>
#include <linux/fs.h>
#include <linux/miscdevice.h>
#include <linux/module.h>
#include "qk_gpio_dev.h"
#include "qk_gpio_ioctl.h"

/* Every record is made of 32-bit fields: 32-bit callers need no converting. */
static const struct file_operations qk_gpio_fops = {
	.owner = THIS_MODULE,
	.unlocked_ioctl = qk_gpio_ioctl,
	.compat_ioctl = compat_ptr_ioctl,
};

static struct miscdevice qk_gpio_miscdev = {
	.minor = MISC_DYNAMIC_MINOR,
	.name = "qk_gpio",
	.fops = &qk_gpio_fops,
};

/**
 * qk_gpio_dev_register() - make the device; commands may come at once
 *
 * Return: 0, or the error of misc_register().
 */
int qk_gpio_dev_register(void)
{
	return misc_register(&qk_gpio_miscdev);
}

void qk_gpio_dev_unregister(void)
{
	misc_deregister(&qk_gpio_miscdev);
}
