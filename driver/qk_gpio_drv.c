// SPDX-License-Identifier: GPL-2.0
/*
 * QkGpio: arbitrates the board's GPIO lines between kernel modules, through
 * the functions exported here, and user space, through the misc device
 * "qk_gpio".
 */
#include <linux/device.h>
#include <linux/fs.h>
#include <linux/jiffies.h>
#include <linux/kernfs.h>
#include <linux/miscdevice.h>
#include <linux/module.h>
#include <linux/printk.h>
#include <linux/sysfs.h>
#include <linux/workqueue.h>
#include "gpio_claim_list.h"
#include "gpio_request_mgr.h"
#include "qk_gpio.h"
#define CREATE_TRACE_POINTS
#include "qk_gpio_trace.h"
#include "qk_gpio_ioctl.h"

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

/* /sys/class/misc/qk_gpio/claims: the claims, readable by everyone. */
static ssize_t claims_read(struct file *file,
			   struct kobject __always_unused *kobj,
			   struct bin_attribute __always_unused *attr,
			   char *buf, loff_t off, size_t count)
{
	return GpioClaimList_read(file, buf, off, count);
}
static BIN_ATTR_RO(claims, 0);

/*
 * /sys/class/misc/qk_gpio/generation: the registry's changes since load,
 * so that a watcher can tell how many changes came between two listings.
 */
static ssize_t generation_show(struct device __always_unused *dev,
			       struct device_attribute __always_unused *attr,
			       char *buf)
{
	struct GpioRequestChanges seen;

	GpioRequestMgr_changes(&seen);
	return sysfs_emit(buf, "generation=%llu claimed=%llu cancelled=%llu released=%llu cleared=%llu\n",
			  seen.claimed + seen.cancelled + seen.released +
				  seen.cleared,
			  seen.claimed, seen.cancelled, seen.released,
			  seen.cleared);
}
static DEVICE_ATTR_RO(generation);

static struct attribute *qk_gpio_attrs[] = {
	&dev_attr_generation.attr,
	NULL,
};

static struct bin_attribute *qk_gpio_bin_attrs[] = {
	&bin_attr_claims,
	NULL,
};

static const struct attribute_group qk_gpio_group = {
	.attrs = qk_gpio_attrs,
	.bin_attrs = qk_gpio_bin_attrs,
};

static const struct attribute_group *qk_gpio_groups[] = {
	&qk_gpio_group,
	NULL,
};

/*
 * The sysfs nodes that poll() waits on, found once at load: looking a node
 * up by name may sleep, and a change may come in atomic context.
 */
static struct kernfs_node *qk_gpio_watched[2];

/*
 * Waking the watchers costs a work item of sysfs's own per wake-up, about
 * as much as a request: changes within QK_GPIO_WAKE_DELAY share one.
 */
#define QK_GPIO_WAKE_DELAY	msecs_to_jiffies(10)

static void qk_gpio_wake_watchers(struct work_struct __always_unused *work)
{
	unsigned int i;

	for (i = 0; i < ARRAY_SIZE(qk_gpio_watched); i++)
		if (qk_gpio_watched[i])
			sysfs_notify_dirent(qk_gpio_watched[i]);
}
static DECLARE_DELAYED_WORK(qk_gpio_wake_work, qk_gpio_wake_watchers);

void QkGpioDrv_claimsChanged(void)
{
	/* Pending already: that wake-up comes after this change too. */
	schedule_delayed_work(&qk_gpio_wake_work, QK_GPIO_WAKE_DELAY);
}

static void qk_gpio_watch(struct device *dev)
{
	qk_gpio_watched[0] = sysfs_get_dirent(dev->kobj.sd, "claims");
	qk_gpio_watched[1] = sysfs_get_dirent(dev->kobj.sd, "generation");
}

static void qk_gpio_unwatch(void)
{
	unsigned int i;

	cancel_delayed_work_sync(&qk_gpio_wake_work);
	for (i = 0; i < ARRAY_SIZE(qk_gpio_watched); i++) {
		sysfs_put(qk_gpio_watched[i]);
		qk_gpio_watched[i] = NULL;
	}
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
	.groups = qk_gpio_groups,
};

static int __init qk_gpio_drv_init(void)
{
	/* Commands may arrive as soon as the device is registered. */
	QkGpioApi_init();

	if (misc_register(&qk_gpio_miscdev)) {
		printk(KERN_DEFAULT "@qk_gpio_drv_init()[Compiled: %s %s] <Failed>!\n",
		       QK_GPIO_BUILD_DATE, QK_GPIO_BUILD_TIME);
		return -1;
	}

	qk_gpio_watch(qk_gpio_miscdev.this_device);

	printk(KERN_DEFAULT "@qk_gpio_drv_init()[Compiled: %s %s] <OK>!\n",
	       QK_GPIO_BUILD_DATE, QK_GPIO_BUILD_TIME);
	return 0;
}

static void __exit qk_gpio_drv_exit(void)
{
	qk_gpio_unwatch();
	misc_deregister(&qk_gpio_miscdev);
	QkGpioApi_destroy();
	GpioClaimList_destroy();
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
