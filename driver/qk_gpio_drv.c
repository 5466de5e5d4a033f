// SPDX-License-Identifier: GPL-2.0
/*
 * QkGpio: arbitrates the board's GPIO lines between kernel modules, through
 * the functions exported here, and user space, through the misc device
 * "qk_gpio".
 */
#include <linux/fs.h>
#include <linux/miscdevice.h>
#include <linux/module.h>
#include <linux/printk.h>
#include "gpio_request_mgr.h"
#include "qk_gpio.h"
#define CREATE_TRACE_POINTS
#include "qk_gpio_trace.h"
#include "qk_gpio_ioctl.h"
#include "qk_gpio_proc.h"

/* The build system passes the build stamp; __DATE__ breaks reproducibility. */
#ifndef QK_GPIO_BUILD_DATE
#error "QK_GPIO_BUILD_DATE must be set by the build"
#endif
#ifndef QK_GPIO_BUILD_TIME
#error "QK_GPIO_BUILD_TIME must be set by the build"
#endif

/* Claims belong to the registry, not to open files: nothing to set up. */
static int qk_gpio_open(struct inode __always_unused *inode,
			struct file __always_unused *file)
{
	return 0;
}

/* Closing the device cancels no claim. */
static int qk_gpio_close(struct inode __always_unused *inode,
			 struct file __always_unused *file)
{
	return 0;
}

/* Every record is made of 32-bit fields: 32-bit callers need no converting. */
static const struct file_operations qk_gpio_fops = {
	.owner = THIS_MODULE,
	.open = qk_gpio_open,
	.release = qk_gpio_close,
	.unlocked_ioctl = qk_gpio_ioctl,
	.compat_ioctl = compat_ptr_ioctl,
};

static struct miscdevice qk_gpio_miscdev = {
	.minor = MISC_DYNAMIC_MINOR,
	.name = "qk_gpio",
	.fops = &qk_gpio_fops,
};

static int __init qk_gpio_drv_init(void)
{
	int res;

	/* Commands may arrive as soon as the device is registered. */
	QkGpioApi_init();

	res = qk_gpio_proc_init();
	if (res)
		goto err_log;
	if (misc_register(&qk_gpio_miscdev)) {
		res = -1;
		goto err_remove_proc;
	}

	printk(KERN_DEFAULT "@qk_gpio_drv_init()[Compiled: %s %s] <OK>!\n",
	       QK_GPIO_BUILD_DATE, QK_GPIO_BUILD_TIME);
	return 0;

err_remove_proc:
	qk_gpio_proc_exit();
err_log:
	printk(KERN_DEFAULT "@qk_gpio_drv_init()[Compiled: %s %s] <Failed>!\n",
	       QK_GPIO_BUILD_DATE, QK_GPIO_BUILD_TIME);
	return res;
}

static void __exit qk_gpio_drv_exit(void)
{
	misc_deregister(&qk_gpio_miscdev);
	qk_gpio_proc_exit();
	QkGpioApi_destroy();
	printk(KERN_DEFAULT "qk_gpio_drv_exit() OK!\n");
}

module_init(qk_gpio_drv_init);
module_exit(qk_gpio_drv_exit);

EXPORT_SYMBOL_GPL(QkGpioApi_request);
EXPORT_SYMBOL_GPL(QkGpioApi_cancelRequest);
EXPORT_SYMBOL_GPL(QkGpioApi_getDirection);
EXPORT_SYMBOL_GPL(QkGpioApi_setDirection);
EXPORT_SYMBOL_GPL(QkGpioApi_read);
EXPORT_SYMBOL_GPL(QkGpioApi_write);
EXPORT_SYMBOL_GPL(QkGpioApi_writeAudioAmplifier);
EXPORT_SYMBOL_GPL(QkGpioApi_readGroup);
EXPORT_SYMBOL_GPL(QkGpioApi_setHigh);
EXPORT_SYMBOL_GPL(QkGpioApi_setLow);
EXPORT_SYMBOL_GPL(QkGpioApi_writeGroup);
EXPORT_SYMBOL_GPL(QkGpioApi_init);
EXPORT_SYMBOL_GPL(QkGpioApi_destroy);

MODULE_DESCRIPTION("GPIO line arbitration between kernel modules and user space");
MODULE_LICENSE("GPL");
