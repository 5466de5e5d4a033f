// SPDX-License-Identifier: GPL-2.0
/*
 * Holds the name "qk_gpio" among the misc devices, so that a test can watch
 * QkGpio's load fail when its device cannot be registered.
 *
 * With hold_open set, an open of the device waits until its opener gets a
 * signal, and fails then with -EINTR. The misc core calls open under its
 * lock, which misc_register() takes too: so a test holds a load of QkGpio
 * inside its device's registration for as long as it likes. held_opens
 * counts the opens waiting now.
 */

#include <linux/atomic.h>
#include <linux/fs.h>
#include <linux/miscdevice.h>
#include <linux/module.h>
#include <linux/moduleparam.h>
#include <linux/wait.h>

static bool hold_open;
module_param(hold_open, bool, 0644);
MODULE_PARM_DESC(hold_open, "an open waits, holding the misc devices' lock, until its opener gets a signal");

static atomic_t qkgpio_dupdev_held = ATOMIC_INIT(0);

static int qkgpio_dupdev_held_get(char *buffer,
				  const struct kernel_param __always_unused *kp)
{
	return sysfs_emit(buffer, "%d\n", atomic_read(&qkgpio_dupdev_held));
}

static const struct kernel_param_ops qkgpio_dupdev_held_ops = {
	.get = qkgpio_dupdev_held_get,
};
module_param_cb(held_opens, &qkgpio_dupdev_held_ops, NULL, 0444);
MODULE_PARM_DESC(held_opens, "the opens waiting now");

/* Nothing wakes it: only a signal ends the wait. */
static DECLARE_WAIT_QUEUE_HEAD(qkgpio_dupdev_never);

static int qkgpio_dupdev_open(struct inode __always_unused *inode,
			      struct file __always_unused *file)
{
	int res;

	if (!READ_ONCE(hold_open))
		return 0;
	atomic_inc(&qkgpio_dupdev_held);
	res = wait_event_interruptible(qkgpio_dupdev_never, false);
	atomic_dec(&qkgpio_dupdev_held);
	return res ? -EINTR : 0;
}

static const struct file_operations qkgpio_dupdev_fops = {
	.owner = THIS_MODULE,
	.open = qkgpio_dupdev_open,
};

static struct miscdevice qkgpio_dupdev = {
	.minor = MISC_DYNAMIC_MINOR,
	.name = "qk_gpio",
	.fops = &qkgpio_dupdev_fops,
};

module_misc_device(qkgpio_dupdev);

MODULE_DESCRIPTION("A misc device named qk_gpio, for QkGpio's board tests");
MODULE_LICENSE("GPL");
