// SPDX-License-Identifier: GPL-2.0
/*
 * /proc/driver/qk_gpio, readable by everyone:
 *
 * claims  the listing: each open file reads the claims as they stood at
 *         its first read, or at its last seek to 0
 * events  the changes: each open file gets the claims standing at open,
 *         then every change, in whole lines; read blocks unless the file
 *         is non-blocking, and poll tells when a line waits; it opens
 *         once the load is complete
 */
#include <linux/errno.h>
#include <linux/fs.h>
#include <linux/module.h>
#include <linux/pid_namespace.h>
#include <linux/poll.h>
#include <linux/proc_fs.h>
#include <linux/seq_file.h>
#include <linux/wait.h>
#include "gpio_claim_events.h"
#include "gpio_claim_list.h"
#include "qk_gpio_proc.h"

#define QK_GPIO_PROC_DIR	"driver/qk_gpio"

static struct proc_dir_entry *qk_gpio_proc_dir;

/*
 * Set once the load can no longer fail. A failed load frees the module
 * as soon as proc has closed its files, whoever still holds them: a
 * reader blocked in read would hold that up, and a poller's entry on the
 * wait queue (poll's, epoll's) would outlive the module's memory. So the
 * events file opens only once the load has succeeded, and nobody ever
 * waits on it while a load fails.
 */
static bool qk_gpio_proc_events_opening;

/*
 * The PID namespace of the proc mount that a file was opened through: the
 * listing and the events give ids as it sees them. It lives as long as the
 * mount's superblock, which an open file holds.
 */
static struct pid_namespace *qk_gpio_proc_pid_ns(struct inode *inode)
{
	return proc_pid_ns(inode->i_sb);
}

static int qk_gpio_proc_claims_open(struct inode *inode, struct file *file)
{
	return single_open_size(file, GpioClaimList_show,
				qk_gpio_proc_pid_ns(inode),
				GpioClaimList_bufferSize());
}

static const struct proc_ops qk_gpio_proc_claims_ops = {
	.proc_open = qk_gpio_proc_claims_open,
	.proc_read = seq_read,
	.proc_lseek = seq_lseek,
	.proc_release = single_release,
};

/*
 * A reader may wait in read or poll for as long as it likes, and proc
 * cannot take an unloaded module's wait queue away from a poller: an open
 * events file keeps the module loaded, as an open device does.
 */
static int qk_gpio_proc_events_open(struct inode *inode, struct file *file)
{
	struct GpioClaimWatch *watch;
	int res;

	if (!smp_load_acquire(&qk_gpio_proc_events_opening) ||
	    !try_module_get(THIS_MODULE))
		return -ENODEV;
	res = GpioClaimEvents_open(&watch, qk_gpio_proc_pid_ns(inode));
	if (res) {
		module_put(THIS_MODULE);
		return res;
	}
	file->private_data = watch;
	return stream_open(inode, file);
}

static ssize_t qk_gpio_proc_events_read(struct file *file, char __user *buf,
					size_t count, loff_t __always_unused *off)
{
	return GpioClaimEvents_read(file->private_data, buf, count,
				    file->f_flags & O_NONBLOCK);
}

static __poll_t qk_gpio_proc_events_poll(struct file *file, poll_table *wait)
{
	struct GpioClaimWatch *watch = file->private_data;

	poll_wait(file, GpioClaimEvents_waitQueue(), wait);
	return GpioClaimEvents_ready(watch) ? EPOLLIN | EPOLLRDNORM : 0;
}

static int qk_gpio_proc_events_release(struct inode __always_unused *inode,
				       struct file *file)
{
	GpioClaimEvents_close(file->private_data);
	/* proc waits for this call to return before the module can go. */
	module_put(THIS_MODULE);
	return 0;
}

static const struct proc_ops qk_gpio_proc_events_ops = {
	.proc_open = qk_gpio_proc_events_open,
	.proc_read = qk_gpio_proc_events_read,
	.proc_poll = qk_gpio_proc_events_poll,
	.proc_lseek = no_llseek,
	.proc_release = qk_gpio_proc_events_release,
};

/**
 * qk_gpio_proc_init() - create /proc/driver/qk_gpio and its files
 *
 * The events file does not open yet: see qk_gpio_proc_loaded().
 *
 * Return: 0, or -ENOMEM if they could not all be made; then none is left.
 */
int qk_gpio_proc_init(void)
{
	qk_gpio_proc_dir = proc_mkdir(QK_GPIO_PROC_DIR, NULL);
	if (!qk_gpio_proc_dir)
		return -ENOMEM;
	if (!proc_create("claims", 0444, qk_gpio_proc_dir,
			 &qk_gpio_proc_claims_ops) ||
	    !proc_create("events", 0444, qk_gpio_proc_dir,
			 &qk_gpio_proc_events_ops)) {
		proc_remove(qk_gpio_proc_dir);
		return -ENOMEM;
	}
	GpioClaimEvents_init();
	return 0;
}

/**
 * qk_gpio_proc_loaded() - let the events file open, once the load is done
 *
 * Nothing after this may fail the load.
 */
void qk_gpio_proc_loaded(void)
{
	smp_store_release(&qk_gpio_proc_events_opening, true);
}

/* Removes the files; a listing still open is closed first. May sleep. */
void qk_gpio_proc_exit(void)
{
	proc_remove(qk_gpio_proc_dir);
	qk_gpio_proc_dir = NULL;
	GpioClaimEvents_exit();
}
