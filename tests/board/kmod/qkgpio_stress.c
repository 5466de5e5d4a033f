// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel threads that call QkGpio's exported functions while the board
 * tests load the device, for the stress runs and the atomic-context run.
 *
 * debugfs, in qkgpio-stress/:
 *   mix      write "SECONDS SEED": one thread issues a random mix of
 *            request, cancel, direction, read, write and trains for that
 *            long, then cancels every claim it got
 *   atomic   write "SECONDS PIN": one thread, on CPU 0, reads and writes
 *            a claim of global line PIN with interrupts masked, while a
 *            second, on the last CPU, cancels and requests it again
 *   status   "running=R calls=N unexpected=U atomic_loops=A live=L
 *            renewals=W" (L: loops that found the claim standing),
 *            then the first unexpected result, if any
 *   claims   the claims the mix got: "handle=0x%X mask=0x%08x" per line
 */

#define pr_fmt(fmt) KBUILD_MODNAME ": " fmt

#include <linux/debugfs.h>
#include <linux/delay.h>
#include <linux/irqflags.h>
#include <linux/jiffies.h>
#include <linux/kernel.h>
#include <linux/kthread.h>
#include <linux/mm.h>
#include <linux/module.h>
#include <linux/mutex.h>
#include <linux/random.h>
#include <linux/sched.h>
#include <linux/seq_file.h>
#include <linux/slab.h>
#include <linux/uaccess.h>

#include <qk_gpio.h>

/* The mix's claims carry this in the control mask's top byte. */
#define QKGPIO_STRESS_MASK_TAG	0xFF000000u
#define QKGPIO_STRESS_MAX_CLAIMS	(1 << 16)

struct qkgpio_stress_claim {
	u32 handle;
	u32 mask;
};

/* The pins and owners the user-space stress uses too. */
static const u8 qkgpio_stress_pins[][2] = {
	{ 0, 0 }, { 0, 7 }, { 0, 31 }, { 1, 1 }, { 1, 8 }, { 1, 30 },
	{ 2, 2 }, { 2, 16 }, { 2, 29 }, { 3, 3 }, { 3, 13 }, { 3, 24 },
	{ 4, 4 }, { 4, 17 }, { 4, 28 }, { 4, 31 },
};

static const char *const qkgpio_stress_owners[] = {
	"audio", "AUDIO", "Audio", "dsp", "DSP", "modem", "MoDeM",
};

static DEFINE_MUTEX(qkgpio_stress_lock);	/* protects everything below */
static struct task_struct *qkgpio_stress_threads[2];
static struct qkgpio_stress_claim *qkgpio_stress_claims;
static unsigned int qkgpio_stress_claim_count;
static unsigned long qkgpio_stress_calls;
static unsigned long qkgpio_stress_unexpected;
static char qkgpio_stress_first_unexpected[96];

/* Written by the atomic threads, read by status; counts only. */
static atomic_long_t qkgpio_stress_atomic_loops;
static atomic_long_t qkgpio_stress_atomic_live;
static atomic_long_t qkgpio_stress_renewals;
static atomic_t qkgpio_stress_running;

/* The claim the atomic threads share; 0 while none stands. */
static atomic_t qkgpio_stress_atomic_handle;

static struct dentry *qkgpio_stress_debugfs;

struct qkgpio_stress_run {
	unsigned long deadline;
	u32 seed;
	u32 pin;
};

static struct qkgpio_stress_run qkgpio_stress_params;

/* The mix's numbers, from the run's seed; used by the mix thread only. */
static struct rnd_state qkgpio_stress_rnd;

static u32 qkgpio_stress_random(u32 below)
{
	return prandom_u32_state(&qkgpio_stress_rnd) % below;
}

static void qkgpio_stress_check(const char *op, int result, int first,
				int second, int third)
{
	mutex_lock(&qkgpio_stress_lock);
	qkgpio_stress_calls++;
	if (result != first && result != second && result != third) {
		if (!qkgpio_stress_unexpected++)
			snprintf(qkgpio_stress_first_unexpected,
				 sizeof(qkgpio_stress_first_unexpected),
				 "%s returned %d", op, result);
	}
	mutex_unlock(&qkgpio_stress_lock);
}

static void qkgpio_stress_keep(u32 handle, u32 mask)
{
	mutex_lock(&qkgpio_stress_lock);
	if (qkgpio_stress_claim_count < QKGPIO_STRESS_MAX_CLAIMS) {
		qkgpio_stress_claims[qkgpio_stress_claim_count].handle = handle;
		qkgpio_stress_claims[qkgpio_stress_claim_count].mask = mask;
		qkgpio_stress_claim_count++;
	}
	mutex_unlock(&qkgpio_stress_lock);
}

/* A handle the mix got before, or a stale or foreign one near it. */
static u32 qkgpio_stress_handle(u32 last)
{
	u32 pick = prandom_u32_state(&qkgpio_stress_rnd);

	if (pick % 4 == 0 || !last)
		return pick % (last + 8);
	mutex_lock(&qkgpio_stress_lock);
	if (qkgpio_stress_claim_count)
		last = qkgpio_stress_claims[pick %
					    qkgpio_stress_claim_count].handle;
	mutex_unlock(&qkgpio_stress_lock);
	return last;
}

static void qkgpio_stress_request(u32 sequence, u32 *last)
{
	const u8 *pin = qkgpio_stress_pins[qkgpio_stress_random(
		ARRAY_SIZE(qkgpio_stress_pins))];
	const char *owner = qkgpio_stress_owners[qkgpio_stress_random(
		ARRAY_SIZE(qkgpio_stress_owners))];
	struct GpioRequestInfo info;
	int result;

	memset(&info, 0, sizeof(info));
	info.group = pin[0];
	info.num = pin[1];
	strscpy(info.aOwnerName, owner, sizeof(info.aOwnerName));
	info.DemuxCtrlMask = QKGPIO_STRESS_MASK_TAG | (sequence & 0xFFFFFF);
	/* Kind 2: a kernel caller that clear leaves alone. */
	result = QkGpioApi_request(&info, sequence % 2 ? 2 : 0);
	qkgpio_stress_check("QkGpioApi_request", result, 0, -1, -ENOMEM);
	if (!result) {
		qkgpio_stress_keep(info.handle, info.DemuxCtrlMask);
		*last = info.handle;
	}
}

/*
 * A thread says it is done, then waits for kthread_stop(), which must find
 * it alive.
 */
static int qkgpio_stress_finish(void)
{
	atomic_dec(&qkgpio_stress_running);
	while (!kthread_should_stop())
		schedule_timeout_interruptible(HZ / 10);
	return 0;
}

static int qkgpio_stress_mix(void *data)
{
	const struct qkgpio_stress_run *run = data;
	u32 sequence, last = 0, handle;
	unsigned int i;
	int result;

	prandom_seed_state(&qkgpio_stress_rnd, run->seed);
	for (sequence = 0; time_before(jiffies, run->deadline) &&
	     !kthread_should_stop(); sequence++) {
		handle = qkgpio_stress_handle(last);
		switch (qkgpio_stress_random(16)) {
		case 0: case 1: case 2: case 3: case 4:
			qkgpio_stress_request(sequence, &last);
			break;
		case 5: case 6:
			result = QkGpioApi_cancelRequest(handle);
			qkgpio_stress_check("QkGpioApi_cancelRequest", result,
					    0, -1, -1);
			break;
		case 7:
			result = QkGpioApi_getDirection(handle);
			qkgpio_stress_check("QkGpioApi_getDirection", result,
					    0, 1, 2);
			break;
		case 8: case 9:
			result = QkGpioApi_setDirection(handle,
							qkgpio_stress_random(2),
							qkgpio_stress_random(2));
			qkgpio_stress_check("QkGpioApi_setDirection", result,
					    0, -1, -1);
			break;
		case 10: case 11:
			result = QkGpioApi_read(handle);
			qkgpio_stress_check("QkGpioApi_read", result, 0, 1, 2);
			break;
		case 12: case 13: case 14:
			result = QkGpioApi_write(handle,
						 qkgpio_stress_random(2));
			qkgpio_stress_check("QkGpioApi_write", result, 0, -1,
					    -1);
			break;
		default:
			result = QkGpioApi_writeAudioAmplifier(
				handle, qkgpio_stress_random(6));
			qkgpio_stress_check("QkGpioApi_writeAudioAmplifier",
					    result, 0, -1, -1);
			break;
		}
		/* Let the processes in: the board kernel may not preempt. */
		if (sequence % 8 == 0)
			usleep_range(100, 200);
		cond_resched();
	}

	/* Ends every claim the mix got; some are long gone. */
	mutex_lock(&qkgpio_stress_lock);
	for (i = 0; i < qkgpio_stress_claim_count; i++) {
		handle = qkgpio_stress_claims[i].handle;
		mutex_unlock(&qkgpio_stress_lock);
		QkGpioApi_cancelRequest(handle);
		mutex_lock(&qkgpio_stress_lock);
	}
	mutex_unlock(&qkgpio_stress_lock);

	return qkgpio_stress_finish();
}

static int qkgpio_stress_atomic_request(u32 pin)
{
	struct GpioRequestInfo info;

	memset(&info, 0, sizeof(info));
	info.group = pin / QK_GPIO_LINES_PER_GROUP;
	info.num = pin % QK_GPIO_LINES_PER_GROUP;
	strscpy(info.aOwnerName, "atomic", sizeof(info.aOwnerName));
	if (QkGpioApi_request(&info, 2))
		return 0;
	QkGpioApi_setDirection(info.handle, 1, 0);
	return info.handle;
}

/* Calls the four line operations that must never sleep, with irqs masked. */
static int qkgpio_stress_masked_user(void *data)
{
	const struct qkgpio_stress_run *run = data;
	unsigned long flags;
	u32 handle;
	int level = 0;

	while (time_before(jiffies, run->deadline) && !kthread_should_stop()) {
		handle = atomic_read(&qkgpio_stress_atomic_handle);
		local_irq_save(flags);
		if (QkGpioApi_read(handle) != 2)
			atomic_long_inc(&qkgpio_stress_atomic_live);
		QkGpioApi_write(handle, level);
		QkGpioApi_getDirection(handle);
		QkGpioApi_setDirection(handle, 1, level);
		local_irq_restore(flags);
		level = !level;
		atomic_long_inc(&qkgpio_stress_atomic_loops);
		cond_resched();
	}

	return qkgpio_stress_finish();
}

/* Ends the shared claim under the other thread's feet, and claims again. */
static int qkgpio_stress_renewer(void *data)
{
	const struct qkgpio_stress_run *run = data;
	u32 handle;

	while (time_before(jiffies, run->deadline) && !kthread_should_stop()) {
		handle = atomic_xchg(&qkgpio_stress_atomic_handle, 0);
		if (handle)
			QkGpioApi_cancelRequest(handle);
		/* Refused until the retire of the old claim has run. */
		atomic_set(&qkgpio_stress_atomic_handle,
			   qkgpio_stress_atomic_request(run->pin));
		atomic_long_inc(&qkgpio_stress_renewals);
		usleep_range(20, 50);
	}

	handle = atomic_xchg(&qkgpio_stress_atomic_handle, 0);
	if (handle)
		QkGpioApi_cancelRequest(handle);
	return qkgpio_stress_finish();
}

static void qkgpio_stress_stop(void)
{
	unsigned int i;

	lockdep_assert_held(&qkgpio_stress_lock);
	for (i = 0; i < ARRAY_SIZE(qkgpio_stress_threads); i++) {
		if (!qkgpio_stress_threads[i])
			continue;
		/* The threads take the lock themselves. */
		mutex_unlock(&qkgpio_stress_lock);
		kthread_stop(qkgpio_stress_threads[i]);
		put_task_struct(qkgpio_stress_threads[i]);
		mutex_lock(&qkgpio_stress_lock);
		qkgpio_stress_threads[i] = NULL;
	}
}

static struct task_struct *qkgpio_stress_start(int (*fn)(void *),
					       unsigned int cpu,
					       const char *name)
{
	struct task_struct *task;

	task = kthread_create(fn, &qkgpio_stress_params, "%s", name);
	if (IS_ERR(task))
		return task;
	get_task_struct(task);
	kthread_bind(task, cpu);
	atomic_inc(&qkgpio_stress_running);
	wake_up_process(task);
	return task;
}

static int qkgpio_stress_parse(const char __user *ubuf, size_t count,
			       u32 *seconds, u32 *second)
{
	char buf[48];

	if (count >= sizeof(buf))
		return -EINVAL;
	if (copy_from_user(buf, ubuf, count))
		return -EFAULT;
	buf[count] = '\0';
	if (sscanf(buf, "%u %u", seconds, second) != 2 || !*seconds)
		return -EINVAL;
	return 0;
}

static ssize_t qkgpio_stress_mix_write(struct file *file,
				       const char __user *ubuf, size_t count,
				       loff_t *ppos)
{
	struct task_struct *task;
	u32 seconds, seed;
	int ret;

	ret = qkgpio_stress_parse(ubuf, count, &seconds, &seed);
	if (ret)
		return ret;

	mutex_lock(&qkgpio_stress_lock);
	qkgpio_stress_stop();
	qkgpio_stress_claim_count = 0;
	qkgpio_stress_calls = 0;
	qkgpio_stress_unexpected = 0;
	qkgpio_stress_first_unexpected[0] = '\0';
	qkgpio_stress_params.deadline = jiffies + seconds * HZ;
	qkgpio_stress_params.seed = seed;
	task = qkgpio_stress_start(qkgpio_stress_mix, 0, "qkgpio-mix");
	if (!IS_ERR(task))
		qkgpio_stress_threads[0] = task;
	mutex_unlock(&qkgpio_stress_lock);
	return IS_ERR(task) ? PTR_ERR(task) : count;
}

static ssize_t qkgpio_stress_atomic_write(struct file *file,
					  const char __user *ubuf,
					  size_t count, loff_t *ppos)
{
	struct task_struct *task;
	u32 seconds, pin;
	int ret;

	ret = qkgpio_stress_parse(ubuf, count, &seconds, &pin);
	if (ret)
		return ret;
	if (pin >= QK_GPIO_GROUP_COUNT * QK_GPIO_LINES_PER_GROUP)
		return -EINVAL;

	mutex_lock(&qkgpio_stress_lock);
	qkgpio_stress_stop();
	atomic_long_set(&qkgpio_stress_atomic_loops, 0);
	atomic_long_set(&qkgpio_stress_atomic_live, 0);
	atomic_long_set(&qkgpio_stress_renewals, 0);
	qkgpio_stress_params.deadline = jiffies + seconds * HZ;
	qkgpio_stress_params.pin = pin;
	atomic_set(&qkgpio_stress_atomic_handle,
		   qkgpio_stress_atomic_request(pin));
	task = qkgpio_stress_start(qkgpio_stress_masked_user, 0,
				   "qkgpio-masked");
	if (IS_ERR(task))
		goto out;
	qkgpio_stress_threads[0] = task;
	task = qkgpio_stress_start(qkgpio_stress_renewer,
				   num_online_cpus() - 1, "qkgpio-renew");
	if (!IS_ERR(task))
		qkgpio_stress_threads[1] = task;
out:
	mutex_unlock(&qkgpio_stress_lock);
	return IS_ERR(task) ? PTR_ERR(task) : count;
}

static int qkgpio_stress_status_show(struct seq_file *s, void *unused)
{
	mutex_lock(&qkgpio_stress_lock);
	seq_printf(s, "running=%d calls=%lu unexpected=%lu atomic_loops=%ld live=%ld renewals=%ld\n",
		   atomic_read(&qkgpio_stress_running), qkgpio_stress_calls,
		   qkgpio_stress_unexpected,
		   atomic_long_read(&qkgpio_stress_atomic_loops),
		   atomic_long_read(&qkgpio_stress_atomic_live),
		   atomic_long_read(&qkgpio_stress_renewals));
	if (qkgpio_stress_unexpected)
		seq_printf(s, "%s\n", qkgpio_stress_first_unexpected);
	mutex_unlock(&qkgpio_stress_lock);
	return 0;
}

static int qkgpio_stress_claims_show(struct seq_file *s, void *unused)
{
	unsigned int i;

	mutex_lock(&qkgpio_stress_lock);
	for (i = 0; i < qkgpio_stress_claim_count; i++)
		seq_printf(s, "handle=0x%X mask=0x%08x\n",
			   qkgpio_stress_claims[i].handle,
			   qkgpio_stress_claims[i].mask);
	mutex_unlock(&qkgpio_stress_lock);
	return 0;
}

DEFINE_SHOW_ATTRIBUTE(qkgpio_stress_status);
DEFINE_SHOW_ATTRIBUTE(qkgpio_stress_claims);

static const struct file_operations qkgpio_stress_mix_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.write = qkgpio_stress_mix_write,
	.llseek = no_llseek,
};

static const struct file_operations qkgpio_stress_atomic_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.write = qkgpio_stress_atomic_write,
	.llseek = no_llseek,
};

static int __init qkgpio_stress_init(void)
{
	qkgpio_stress_claims = kvcalloc(QKGPIO_STRESS_MAX_CLAIMS,
					sizeof(*qkgpio_stress_claims),
					GFP_KERNEL);
	if (!qkgpio_stress_claims)
		return -ENOMEM;

	qkgpio_stress_debugfs = debugfs_create_dir("qkgpio-stress", NULL);
	debugfs_create_file("mix", 0200, qkgpio_stress_debugfs, NULL,
			    &qkgpio_stress_mix_fops);
	debugfs_create_file("atomic", 0200, qkgpio_stress_debugfs, NULL,
			    &qkgpio_stress_atomic_fops);
	debugfs_create_file("status", 0400, qkgpio_stress_debugfs, NULL,
			    &qkgpio_stress_status_fops);
	debugfs_create_file("claims", 0400, qkgpio_stress_debugfs, NULL,
			    &qkgpio_stress_claims_fops);
	return 0;
}

static void __exit qkgpio_stress_exit(void)
{
	debugfs_remove_recursive(qkgpio_stress_debugfs);
	mutex_lock(&qkgpio_stress_lock);
	qkgpio_stress_stop();
	mutex_unlock(&qkgpio_stress_lock);
	kvfree(qkgpio_stress_claims);
}

module_init(qkgpio_stress_init);
module_exit(qkgpio_stress_exit);

MODULE_DESCRIPTION("Kernel threads calling QkGpio's exported functions for the board's stress runs");
MODULE_LICENSE("GPL");
