// SPDX-License-Identifier: GPL-2.0
/*
 * Test aid for the emulated board itself: makes QkDemux claims as a kernel
 * caller would, and causes on request the faults the board's runner must
 * catch (and the one it must let pass).
 *
 * Commands, written to /sys/kernel/debug/qkboard-selftest/do:
 *   request PIN OWNER MASK KERNEL   QkDemuxApi_request(); the write fails
 *                                   with -EREMOTEIO when the claim is refused
 *   cancel PIN OWNER MASK           QkDemuxApi_cancelRequest()
 *   warn                            a kernel warning
 *   sleep-in-atomic                 might_sleep() with interrupts masked
 *   dup-misc                        registers a second misc device named
 *                                   "qk_gpio", which sysfs refuses loudly
 *   leak                            allocates memory and forgets it
 *   out-of-bounds                   reads a byte past an allocation, for
 *                                   KASAN to report
 *   lock-inversion                  takes two locks in one order, then in
 *                                   the other, for lockdep to report
 *   lock-nesting                    takes a spinlock_t inside a raw
 *                                   spinlock, for lockdep's raw-lock
 *                                   nesting check to report (a kernel
 *                                   without it says nothing)
 *   mask-irqs MS                    masks interrupts for MS ms (1-100),
 *                                   a stretch for the probe to see
 */

#define pr_fmt(fmt) KBUILD_MODNAME ": " fmt

#include <linux/bug.h>
#include <linux/debugfs.h>
#include <linux/delay.h>
#include <linux/irqflags.h>
#include <linux/kernel.h>
#include <linux/miscdevice.h>
#include <linux/module.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include <linux/uaccess.h>

#include "qk_demux.h"

static struct dentry *selftest_debugfs;
static void *selftest_leaked;
static DEFINE_SPINLOCK(selftest_lock_a);
static DEFINE_SPINLOCK(selftest_lock_b);
static DEFINE_RAW_SPINLOCK(selftest_raw_lock);
static DEFINE_SPINLOCK(selftest_nested_lock);

/* Fills a claim record from "PIN OWNER MASK", leaving @args at what follows. */
static int selftest_parse_claim(char **args, struct DemuxRequestInfo *info)
{
	char *pin = strsep(args, " ");
	char *owner = strsep(args, " ");
	char *mask = strsep(args, " ");

	memset(info, 0, sizeof(*info));
	if (!pin || !owner || !mask ||
	    strscpy(info->pinName, pin, sizeof(info->pinName)) < 0 ||
	    strscpy(info->ownerName, owner, sizeof(info->ownerName)) < 0 ||
	    kstrtou32(mask, 0, &info->ctrlMask))
		return -EINVAL;
	return 0;
}

static int selftest_request(char *args)
{
	struct DemuxRequestInfo info;
	int is_kernel;

	if (selftest_parse_claim(&args, &info) || !args ||
	    kstrtoint(args, 0, &is_kernel))
		return -EINVAL;
	return QkDemuxApi_request(&info, is_kernel) ? -EREMOTEIO : 0;
}

static int selftest_cancel(char *args)
{
	struct DemuxRequestInfo info;

	if (selftest_parse_claim(&args, &info) || args)
		return -EINVAL;
	QkDemuxApi_cancelRequest(&info);
	return 0;
}

static void selftest_sleep_in_atomic(void)
{
	unsigned long flags;

	local_irq_save(flags);
	might_sleep();
	local_irq_restore(flags);
}

static int selftest_dup_misc(void)
{
	static struct miscdevice first = {
		.minor = MISC_DYNAMIC_MINOR,
		.name = "qk_gpio",
	};
	static struct miscdevice second = {
		.minor = MISC_DYNAMIC_MINOR,
		.name = "qk_gpio",
	};
	int ret;

	ret = misc_register(&first);
	if (ret)
		return ret;
	ret = misc_register(&second);
	misc_deregister(&first);
	if (!ret) {
		misc_deregister(&second);
		return -EINVAL;
	}
	return 0;
}

/* The only reference is dropped at once: kmemleak reports the object. */
static int selftest_leak(void)
{
	selftest_leaked = kmalloc(64, GFP_KERNEL);
	if (!selftest_leaked)
		return -ENOMEM;
	selftest_leaked = NULL;
	return 0;
}

/* The size is hidden from the compiler, which would refuse a constant overrun. */
static int selftest_out_of_bounds(void)
{
	size_t size = 8;
	char *object;

	OPTIMIZER_HIDE_VAR(size);
	object = kmalloc(size, GFP_KERNEL);
	if (!object)
		return -ENOMEM;
	pr_info("byte past the object: %d\n", READ_ONCE(object[size]));
	kfree(object);
	return 0;
}

/* One thread, one lock at a time: lockdep reports the order, nothing hangs. */
static void selftest_lock_inversion(void)
{
	spin_lock(&selftest_lock_a);
	spin_lock(&selftest_lock_b);
	spin_unlock(&selftest_lock_b);
	spin_unlock(&selftest_lock_a);

	spin_lock(&selftest_lock_b);
	spin_lock(&selftest_lock_a);
	spin_unlock(&selftest_lock_a);
	spin_unlock(&selftest_lock_b);
}

/*
 * On PREEMPT_RT a spinlock_t is a sleeping lock, which must not be taken
 * inside a raw spinlock; lockdep's nesting check reports it on any kernel
 * that has the check. Elsewhere it is a plain nesting of two spinlocks.
 */
static void selftest_lock_nesting(void)
{
	raw_spin_lock(&selftest_raw_lock);
	spin_lock(&selftest_nested_lock);
	spin_unlock(&selftest_nested_lock);
	raw_spin_unlock(&selftest_raw_lock);
}

static int selftest_mask_irqs(const char *args)
{
	unsigned long flags;
	unsigned int ms;

	if (!args || kstrtouint(args, 10, &ms) || ms < 1 || ms > 100)
		return -EINVAL;
	local_irq_save(flags);
	mdelay(ms);
	local_irq_restore(flags);
	return 0;
}

static ssize_t selftest_do_write(struct file *file, const char __user *ubuf,
				 size_t count, loff_t *ppos)
{
	char buf[96];
	char *args, *cmd;
	int ret;

	if (count >= sizeof(buf))
		return -EINVAL;
	if (copy_from_user(buf, ubuf, count))
		return -EFAULT;
	buf[count] = '\0';
	args = strim(buf);
	cmd = strsep(&args, " ");

	if (!strcmp(cmd, "request")) {
		ret = selftest_request(args);
	} else if (!strcmp(cmd, "cancel")) {
		ret = selftest_cancel(args);
	} else if (!strcmp(cmd, "warn")) {
		WARN(1, "qkboard selftest: deliberate warning\n");
		ret = 0;
	} else if (!strcmp(cmd, "sleep-in-atomic")) {
		selftest_sleep_in_atomic();
		ret = 0;
	} else if (!strcmp(cmd, "dup-misc")) {
		ret = selftest_dup_misc();
	} else if (!strcmp(cmd, "leak")) {
		ret = selftest_leak();
	} else if (!strcmp(cmd, "out-of-bounds")) {
		ret = selftest_out_of_bounds();
	} else if (!strcmp(cmd, "lock-inversion")) {
		selftest_lock_inversion();
		ret = 0;
	} else if (!strcmp(cmd, "lock-nesting")) {
		selftest_lock_nesting();
		ret = 0;
	} else if (!strcmp(cmd, "mask-irqs")) {
		ret = selftest_mask_irqs(args);
	} else {
		ret = -EINVAL;
	}
	return ret ? ret : count;
}

static const struct file_operations selftest_do_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.write = selftest_do_write,
	.llseek = no_llseek,
};

static int __init selftest_init(void)
{
	selftest_debugfs = debugfs_create_dir("qkboard-selftest", NULL);
	debugfs_create_file("do", 0200, selftest_debugfs, NULL,
			    &selftest_do_fops);
	return 0;
}

static void __exit selftest_exit(void)
{
	debugfs_remove_recursive(selftest_debugfs);
}

module_init(selftest_init);
module_exit(selftest_exit);

MODULE_DESCRIPTION("Self-test aid of the emulated QkGpio board");
MODULE_LICENSE("GPL");
