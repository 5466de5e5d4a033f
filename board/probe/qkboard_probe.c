// SPDX-License-Identifier: GPL-2.0
/*
 * The masked-stretch probe: an hrtimer pinned to CPU 0 fires every 100 us
 * and records the longest gap between two of its runs. A stretch with
 * interrupts masked on CPU 0 delays the next run, so the longest gap bounds
 * the longest such stretch from above, console writes included (the
 * irqs-off tracer leaves those out).
 *
 *   /sys/kernel/debug/qkboard-probe/longest_gap_ns  read: the longest gap
 *	since load or the last reset, in ns ("%llu\n")
 *   /sys/kernel/debug/qkboard-probe/reset           write any number: start
 *	over
 *
 * The timer runs from load to unload; load the probe only around what it
 * measures, since 10,000 interrupts a second slow everything else.
 *
 * The timer expires in hard interrupt context on every kernel: PREEMPT_RT
 * would otherwise run it from a softirq thread, and the gap would then
 * measure how long that thread waited for the processor, not a masked
 * stretch. Its lock is a raw spinlock for the same reason: on RT a
 * spinlock_t sleeps, and may not be taken there.
 */

#define pr_fmt(fmt) KBUILD_MODNAME ": " fmt

#include <linux/debugfs.h>
#include <linux/fs.h>
#include <linux/hrtimer.h>
#include <linux/ktime.h>
#include <linux/module.h>
#include <linux/smp.h>
#include <linux/spinlock.h>

#define QKBOARD_PROBE_PERIOD_NS	(100 * NSEC_PER_USEC)

static struct hrtimer qkboard_probe_timer;
static DEFINE_RAW_SPINLOCK(qkboard_probe_lock); /* protects the two below */
static ktime_t qkboard_probe_last_run;		/* 0: no run since reset */
static u64 qkboard_probe_longest_gap_ns;
static struct dentry *qkboard_probe_debugfs;

static enum hrtimer_restart qkboard_probe_run(struct hrtimer *timer)
{
	ktime_t now = ktime_get();
	u64 gap;

	raw_spin_lock(&qkboard_probe_lock);
	if (qkboard_probe_last_run) {
		gap = ktime_to_ns(ktime_sub(now, qkboard_probe_last_run));
		if (gap > qkboard_probe_longest_gap_ns)
			qkboard_probe_longest_gap_ns = gap;
	}
	qkboard_probe_last_run = now;
	raw_spin_unlock(&qkboard_probe_lock);

	hrtimer_forward_now(timer, ns_to_ktime(QKBOARD_PROBE_PERIOD_NS));
	return HRTIMER_RESTART;
}

/* Runs on CPU 0: a pinned timer stays on the processor that started it. */
static void qkboard_probe_start(void *unused)
{
	hrtimer_start(&qkboard_probe_timer,
		      ns_to_ktime(QKBOARD_PROBE_PERIOD_NS),
		      HRTIMER_MODE_REL_PINNED_HARD);
}

static int qkboard_probe_longest_get(void *data, u64 *val)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&qkboard_probe_lock, flags);
	*val = qkboard_probe_longest_gap_ns;
	raw_spin_unlock_irqrestore(&qkboard_probe_lock, flags);
	return 0;
}
DEFINE_DEBUGFS_ATTRIBUTE(qkboard_probe_longest_fops,
			 qkboard_probe_longest_get, NULL, "%llu\n");

/* The gap that contains the reset is not counted: it started before. */
static int qkboard_probe_reset_set(void *data, u64 val)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&qkboard_probe_lock, flags);
	qkboard_probe_last_run = 0;
	qkboard_probe_longest_gap_ns = 0;
	raw_spin_unlock_irqrestore(&qkboard_probe_lock, flags);
	return 0;
}
DEFINE_DEBUGFS_ATTRIBUTE(qkboard_probe_reset_fops, NULL,
			 qkboard_probe_reset_set, "%llu\n");

static int __init qkboard_probe_init(void)
{
	int err;

	hrtimer_init(&qkboard_probe_timer, CLOCK_MONOTONIC,
		     HRTIMER_MODE_REL_PINNED_HARD);
	qkboard_probe_timer.function = qkboard_probe_run;
	err = smp_call_function_single(0, qkboard_probe_start, NULL, 1);
	if (err)
		return err;

	qkboard_probe_debugfs = debugfs_create_dir("qkboard-probe", NULL);
	debugfs_create_file_unsafe("longest_gap_ns", 0400,
				   qkboard_probe_debugfs, NULL,
				   &qkboard_probe_longest_fops);
	debugfs_create_file_unsafe("reset", 0200, qkboard_probe_debugfs, NULL,
				   &qkboard_probe_reset_fops);
	return 0;
}

static void __exit qkboard_probe_exit(void)
{
	debugfs_remove_recursive(qkboard_probe_debugfs);
	hrtimer_cancel(&qkboard_probe_timer);
}

module_init(qkboard_probe_init);
module_exit(qkboard_probe_exit);
MODULE_DESCRIPTION("Longest gap between the runs of a 100 us timer on CPU 0");
MODULE_LICENSE("GPL");
