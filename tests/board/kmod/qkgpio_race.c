// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel threads that race QkGpio's requests against each other, for the
 * board tests of timing faults. On two processors the threads are bound
 * one to each and start every round at the same instant.
 *
 * debugfs, in qkgpio-race/ (each write returns when the run is over):
 *   same_pin  write "ROUNDS": two threads request GPIO3_13 for the owners
 *             "race" and "RACE" at the same instant, every round
 *   flip      write "SECONDS": one thread requests GPIO2_5 with a record
 *             whose group another thread flips between 2 and 7
 *   churn     write "SECONDS": one thread reads and writes the claim of
 *             GPIO2_9 and the handles around it, while another cancels it
 *             and claims it again, so that records are retired and freed
 *             under the first one's lookups
 *   reclaim   write "ROUNDS": one thread reads and writes high the claim
 *             of GPIO2_11 that holds nothing, while another cancels it
 *             and at once claims the pin for another owner, drives it low
 *             and reads it back
 *   destroy   write "SECONDS": QkGpioApi_destroy() over and over, a
 *             millisecond apart, while user space makes claims and
 *             watches their edges
 *   result    "rounds=N refused=R split=S" for same_pin, where split
 *             counts rounds whose two handles differed; "requests=N
 *             granted=G" for flip; "loops=N live=L renewals=R" for churn,
 *             where live counts reads that found the claim standing;
 *             "rounds=N refused=R driven=D writes=W" for reclaim, where
 *             refused counts requests refused right after the cancel,
 *             driven the other owner's claims found high, and writes the
 *             first owner's writes that reached its line;
 *             "destroys=N" for destroy
 */

#define pr_fmt(fmt) KBUILD_MODNAME ": " fmt

#include <linux/completion.h>
#include <linux/debugfs.h>
#include <linux/delay.h>
#include <linux/jiffies.h>
#include <linux/kernel.h>
#include <linux/kthread.h>
#include <linux/module.h>
#include <linux/mutex.h>
#include <linux/sched.h>
#include <linux/seq_file.h>
#include <linux/string.h>
#include <linux/uaccess.h>

#include <qk_gpio.h>

/* Caller kind of the claims made here: clear leaves them. */
#define QKGPIO_RACE_CALLER	2

/* One run at a time; protects the results while a run is over. */
static DEFINE_MUTEX(qkgpio_race_lock);

static struct {
	unsigned int rounds;
	unsigned long deadline;
	atomic_t arrived;
	struct completion done[2];
	int results[2];
	u32 handles[2];
	/* The record that the flip run's two threads share. */
	struct GpioRequestInfo shared;
	unsigned int refused;
	unsigned int split;
	/* The churn run's claim; 0 while none stands. */
	atomic_t churned;
	unsigned long loops;
	unsigned long live;
	unsigned long renewals;
	/* The reclaim run's first claim while it stands, and its tally. */
	atomic_t first;
	unsigned long writes;
	unsigned int driven;
	char result[96];
} qkgpio_race;

static struct dentry *qkgpio_race_debugfs;

static void qkgpio_race_tally(void)
{
	bool refused = qkgpio_race.results[0] || qkgpio_race.results[1];
	bool split = !refused &&
		     qkgpio_race.handles[0] != qkgpio_race.handles[1];

	qkgpio_race.refused += refused;
	qkgpio_race.split += split;
	if (!qkgpio_race.results[0])
		QkGpioApi_cancelRequest(qkgpio_race.handles[0]);
	if (!qkgpio_race.results[1] &&
	    (qkgpio_race.results[0] || split))
		QkGpioApi_cancelRequest(qkgpio_race.handles[1]);
}

/* The @meeting-th meeting of both threads: each waits for the other. */
static void qkgpio_race_meet(unsigned int meeting)
{
	atomic_inc(&qkgpio_race.arrived);
	while (atomic_read(&qkgpio_race.arrived) < 2 * meeting) {
		if (num_online_cpus() > 1)
			cpu_relax();
		else
			yield();
	}
}

static int qkgpio_race_same_pin(void *data)
{
	const unsigned int me = (uintptr_t)data;
	struct GpioRequestInfo info;
	unsigned int round;

	for (round = 0; round < qkgpio_race.rounds; round++) {
		memset(&info, 0, sizeof(info));
		info.group = 3;
		info.num = 13;
		strscpy(info.aOwnerName, me ? "RACE" : "race",
			sizeof(info.aOwnerName));
		qkgpio_race_meet(3 * round + 1);
		qkgpio_race.results[me] = QkGpioApi_request(&info,
							     QKGPIO_RACE_CALLER);
		qkgpio_race.handles[me] = info.handle;
		qkgpio_race_meet(3 * round + 2);
		/* Both have their answers: the first thread keeps the tally. */
		if (!me)
			qkgpio_race_tally();
		qkgpio_race_meet(3 * round + 3);
	}
	complete(&qkgpio_race.done[me]);
	return 0;
}

static int qkgpio_race_flipper(void __always_unused *data)
{
	while (time_before(jiffies, qkgpio_race.deadline)) {
		WRITE_ONCE(qkgpio_race.shared.group, 7);
		cpu_relax();
		WRITE_ONCE(qkgpio_race.shared.group, 2);
		cond_resched();
	}
	complete(&qkgpio_race.done[1]);
	return 0;
}

static int qkgpio_race_requester(void __always_unused *data)
{
	unsigned long requests = 0, granted = 0;

	while (time_before(jiffies, qkgpio_race.deadline)) {
		qkgpio_race.shared.num = 5;
		qkgpio_race.shared.handle = 0;
		if (!QkGpioApi_request(&qkgpio_race.shared,
				       QKGPIO_RACE_CALLER)) {
			granted++;
			QkGpioApi_cancelRequest(qkgpio_race.shared.handle);
		}
		requests++;
		cond_resched();
	}
	snprintf(qkgpio_race.result, sizeof(qkgpio_race.result),
		 "requests=%lu granted=%lu\n", requests, granted);
	complete(&qkgpio_race.done[0]);
	return 0;
}

static int qkgpio_race_churn_user(void __always_unused *data)
{
	unsigned long loops = 0;
	u32 handle, probe;
	int level = 0;

	while (time_before(jiffies, qkgpio_race.deadline)) {
		handle = atomic_read(&qkgpio_race.churned);
		/* The claim, the one before it and the next one to come. */
		for (probe = handle - 1; probe != handle + 2; probe++) {
			if (QkGpioApi_read(probe) != 2 && probe == handle)
				qkgpio_race.live++;
			QkGpioApi_write(probe, level);
		}
		level = !level;
		loops++;
		cond_resched();
	}
	qkgpio_race.loops = loops;
	complete(&qkgpio_race.done[0]);
	return 0;
}

static int qkgpio_race_churner(void __always_unused *data)
{
	struct GpioRequestInfo info;
	u32 handle;

	while (time_before(jiffies, qkgpio_race.deadline)) {
		memset(&info, 0, sizeof(info));
		info.group = 2;
		info.num = 9;
		strscpy(info.aOwnerName, "churn", sizeof(info.aOwnerName));
		/* Refused while the retire of the last claim is pending. */
		if (!QkGpioApi_request(&info, QKGPIO_RACE_CALLER)) {
			QkGpioApi_setDirection(info.handle, 1, 0);
			atomic_set(&qkgpio_race.churned, info.handle);
			qkgpio_race.renewals++;
		}
		usleep_range(20, 50);
		handle = atomic_xchg(&qkgpio_race.churned, 0);
		if (handle)
			QkGpioApi_cancelRequest(handle);
	}
	complete(&qkgpio_race.done[1]);
	return 0;
}

/*
 * Writes the first claim high while it stands: a write that found it
 * finishes on its line, which must be given back only after.
 */
static int qkgpio_race_reclaim_user(void __always_unused *data)
{
	unsigned long writes = 0;
	u32 handle, gone = 0;

	while (READ_ONCE(qkgpio_race.rounds)) {
		handle = atomic_read(&qkgpio_race.first);
		/* Until the claim is found gone: one log line a round. */
		if (handle && handle != gone) {
			if (!QkGpioApi_write(handle, 1))
				writes++;
			else
				gone = handle;
			QkGpioApi_read(handle);
		}
		cond_resched();
	}
	qkgpio_race.writes = writes;
	complete(&qkgpio_race.done[0]);
	return 0;
}

static int qkgpio_race_reclaimer(void __always_unused *data)
{
	struct GpioRequestInfo info;
	unsigned int round, rounds = qkgpio_race.rounds;
	u32 first;

	for (round = 0; round < rounds; round++) {
		memset(&info, 0, sizeof(info));
		info.group = 2;
		info.num = 11;
		strscpy(info.aOwnerName, "first", sizeof(info.aOwnerName));
		if (QkGpioApi_request(&info, QKGPIO_RACE_CALLER)) {
			qkgpio_race.refused++;
			continue;
		}
		first = info.handle;
		QkGpioApi_setDirection(first, 1, 0);
		atomic_set(&qkgpio_race.first, first);
		usleep_range(20, 50);
		QkGpioApi_cancelRequest(first);

		strscpy(info.aOwnerName, "second", sizeof(info.aOwnerName));
		if (QkGpioApi_request(&info, QKGPIO_RACE_CALLER)) {
			qkgpio_race.refused++;
			atomic_set(&qkgpio_race.first, 0);
			continue;
		}
		QkGpioApi_setDirection(info.handle, 1, 0);
		/* The first claim's writer keeps trying meanwhile. */
		usleep_range(20, 50);
		qkgpio_race.driven += QkGpioApi_read(info.handle) != 0;
		atomic_set(&qkgpio_race.first, 0);
		QkGpioApi_cancelRequest(info.handle);
	}
	WRITE_ONCE(qkgpio_race.rounds, 0);
	complete(&qkgpio_race.done[1]);
	return 0;
}

/* Runs @fns[0] on CPU 0 and @fns[1] on the last CPU, and waits for both. */
static int qkgpio_race_run(int (*const fns[2])(void *))
{
	struct task_struct *tasks[2];
	uintptr_t i;

	atomic_set(&qkgpio_race.arrived, 0);
	for (i = 0; i < 2; i++) {
		init_completion(&qkgpio_race.done[i]);
		tasks[i] = kthread_create(fns[i], (void *)i, "qkgpio-race%u",
					  (unsigned int)i);
		if (IS_ERR(tasks[i])) {
			if (i)
				kthread_stop(tasks[0]);
			return PTR_ERR(tasks[i]);
		}
		kthread_bind(tasks[i], i ? num_online_cpus() - 1 : 0);
	}
	wake_up_process(tasks[0]);
	wake_up_process(tasks[1]);
	wait_for_completion(&qkgpio_race.done[0]);
	wait_for_completion(&qkgpio_race.done[1]);
	return 0;
}

static int qkgpio_race_number(const char __user *ubuf, size_t count,
			      unsigned int *pValue)
{
	char text[16];

	if (count >= sizeof(text))
		return -EINVAL;
	if (copy_from_user(text, ubuf, count))
		return -EFAULT;
	text[count] = '\0';
	return kstrtouint(strim(text), 10, pValue);
}

static ssize_t qkgpio_race_same_pin_write(struct file *file,
					  const char __user *ubuf,
					  size_t count, loff_t *ppos)
{
	static int (*const fns[2])(void *) = {
		qkgpio_race_same_pin, qkgpio_race_same_pin,
	};
	unsigned int rounds;
	int ret;

	ret = qkgpio_race_number(ubuf, count, &rounds);
	if (ret)
		return ret;

	mutex_lock(&qkgpio_race_lock);
	qkgpio_race.rounds = rounds;
	qkgpio_race.refused = 0;
	qkgpio_race.split = 0;
	ret = qkgpio_race_run(fns);
	snprintf(qkgpio_race.result, sizeof(qkgpio_race.result),
		 "rounds=%u refused=%u split=%u\n", rounds,
		 qkgpio_race.refused, qkgpio_race.split);
	mutex_unlock(&qkgpio_race_lock);
	return ret ? ret : count;
}

static ssize_t qkgpio_race_flip_write(struct file *file,
				      const char __user *ubuf, size_t count,
				      loff_t *ppos)
{
	static int (*const fns[2])(void *) = {
		qkgpio_race_requester, qkgpio_race_flipper,
	};
	unsigned int seconds;
	int ret;

	ret = qkgpio_race_number(ubuf, count, &seconds);
	if (ret)
		return ret;

	mutex_lock(&qkgpio_race_lock);
	memset(&qkgpio_race.shared, 0, sizeof(qkgpio_race.shared));
	strscpy(qkgpio_race.shared.aOwnerName, "flip",
		sizeof(qkgpio_race.shared.aOwnerName));
	qkgpio_race.deadline = jiffies + seconds * HZ;
	ret = qkgpio_race_run(fns);
	mutex_unlock(&qkgpio_race_lock);
	return ret ? ret : count;
}

static ssize_t qkgpio_race_churn_write(struct file *file,
				       const char __user *ubuf, size_t count,
				       loff_t *ppos)
{
	static int (*const fns[2])(void *) = {
		qkgpio_race_churn_user, qkgpio_race_churner,
	};
	unsigned int seconds;
	int ret;

	ret = qkgpio_race_number(ubuf, count, &seconds);
	if (ret)
		return ret;

	mutex_lock(&qkgpio_race_lock);
	atomic_set(&qkgpio_race.churned, 0);
	qkgpio_race.live = 0;
	qkgpio_race.renewals = 0;
	qkgpio_race.deadline = jiffies + seconds * HZ;
	ret = qkgpio_race_run(fns);
	snprintf(qkgpio_race.result, sizeof(qkgpio_race.result),
		 "loops=%lu live=%lu renewals=%lu\n", qkgpio_race.loops,
		 qkgpio_race.live, qkgpio_race.renewals);
	mutex_unlock(&qkgpio_race_lock);
	return ret ? ret : count;
}

static ssize_t qkgpio_race_reclaim_write(struct file *file,
					 const char __user *ubuf,
					 size_t count, loff_t *ppos)
{
	static int (*const fns[2])(void *) = {
		qkgpio_race_reclaim_user, qkgpio_race_reclaimer,
	};
	unsigned int rounds;
	int ret;

	ret = qkgpio_race_number(ubuf, count, &rounds);
	if (ret || !rounds)
		return ret ? ret : -EINVAL;

	mutex_lock(&qkgpio_race_lock);
	atomic_set(&qkgpio_race.first, 0);
	qkgpio_race.rounds = rounds;
	qkgpio_race.refused = 0;
	qkgpio_race.driven = 0;
	ret = qkgpio_race_run(fns);
	snprintf(qkgpio_race.result, sizeof(qkgpio_race.result),
		 "rounds=%u refused=%u driven=%u writes=%lu\n", rounds,
		 qkgpio_race.refused, qkgpio_race.driven, qkgpio_race.writes);
	mutex_unlock(&qkgpio_race_lock);
	return ret ? ret : count;
}

static ssize_t qkgpio_race_destroy_write(struct file *file,
					 const char __user *ubuf,
					 size_t count, loff_t *ppos)
{
	unsigned long deadline;
	unsigned long destroys = 0;
	unsigned int seconds;
	int ret;

	ret = qkgpio_race_number(ubuf, count, &seconds);
	if (ret || !seconds)
		return ret ? ret : -EINVAL;

	mutex_lock(&qkgpio_race_lock);
	deadline = jiffies + seconds * HZ;
	while (time_before(jiffies, deadline)) {
		QkGpioApi_destroy();
		destroys++;
		usleep_range(1000, 1500);
	}
	snprintf(qkgpio_race.result, sizeof(qkgpio_race.result),
		 "destroys=%lu\n", destroys);
	mutex_unlock(&qkgpio_race_lock);
	return count;
}

static int qkgpio_race_result_show(struct seq_file *s, void *unused)
{
	mutex_lock(&qkgpio_race_lock);
	seq_puts(s, qkgpio_race.result);
	mutex_unlock(&qkgpio_race_lock);
	return 0;
}

DEFINE_SHOW_ATTRIBUTE(qkgpio_race_result);

static const struct file_operations qkgpio_race_same_pin_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.write = qkgpio_race_same_pin_write,
	.llseek = no_llseek,
};

static const struct file_operations qkgpio_race_flip_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.write = qkgpio_race_flip_write,
	.llseek = no_llseek,
};

static const struct file_operations qkgpio_race_churn_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.write = qkgpio_race_churn_write,
	.llseek = no_llseek,
};

static const struct file_operations qkgpio_race_reclaim_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.write = qkgpio_race_reclaim_write,
	.llseek = no_llseek,
};

static const struct file_operations qkgpio_race_destroy_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.write = qkgpio_race_destroy_write,
	.llseek = no_llseek,
};

static int __init qkgpio_race_init(void)
{
	qkgpio_race_debugfs = debugfs_create_dir("qkgpio-race", NULL);
	debugfs_create_file("same_pin", 0200, qkgpio_race_debugfs, NULL,
			    &qkgpio_race_same_pin_fops);
	debugfs_create_file("flip", 0200, qkgpio_race_debugfs, NULL,
			    &qkgpio_race_flip_fops);
	debugfs_create_file("churn", 0200, qkgpio_race_debugfs, NULL,
			    &qkgpio_race_churn_fops);
	debugfs_create_file("reclaim", 0200, qkgpio_race_debugfs, NULL,
			    &qkgpio_race_reclaim_fops);
	debugfs_create_file("destroy", 0200, qkgpio_race_debugfs, NULL,
			    &qkgpio_race_destroy_fops);
	debugfs_create_file("result", 0400, qkgpio_race_debugfs, NULL,
			    &qkgpio_race_result_fops);
	return 0;
}

static void __exit qkgpio_race_exit(void)
{
	/* Writes hold the module until their run is over. */
	debugfs_remove_recursive(qkgpio_race_debugfs);
}

module_init(qkgpio_race_init);
module_exit(qkgpio_race_exit);

MODULE_DESCRIPTION("Kernel threads racing QkGpio's requests for the board tests");
MODULE_LICENSE("GPL");
