// SPDX-License-Identifier: GPL-2.0
/*
 * The emulated board's GPIO controller: five banks of 32 lines, GPIO0 to
 * GPIO4, at global line numbers 0 to 159 (bank N starts at 32 * N).
 *
 * The lines drive nothing. Each keeps a direction, the level it drives as
 * an output and the level it reads as an input; debugfs shows them all and
 * lets a test pull an input high or low, or make the line's read and
 * direction calls fail.
 *
 * By default the state is kept under a spinlock and the callbacks never
 * sleep, so consumers may set values with interrupts masked. With the
 * module parameter sleeping=1 the controller behaves as an I2C or SPI
 * expander's driver does: gpiolib is told that it may sleep (can_sleep),
 * the state is kept under a mutex, and every callback sleeps for a short
 * bus transfer under it.
 */

#define pr_fmt(fmt) KBUILD_MODNAME ": " fmt

#include <linux/bits.h>
#include <linux/debugfs.h>
#include <linux/delay.h>
#include <linux/err.h>
#include <linux/gpio/driver.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/moduleparam.h>
#include <linux/mutex.h>
#include <linux/seq_file.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include <linux/uaccess.h>

#define QKBOARD_GPIO_BANKS		5
#define QKBOARD_GPIO_BANK_LINES		32
#define QKBOARD_GPIO_LINES		(QKBOARD_GPIO_BANKS * QKBOARD_GPIO_BANK_LINES)

/* A sleeping controller's bus transfer, once per callback. */
#define QKBOARD_GPIO_TRANSFER_MIN_US	20
#define QKBOARD_GPIO_TRANSFER_MAX_US	50

/* Read once, when the banks are registered: the parameter is read-only. */
static bool sleeping;
module_param(sleeping, bool, 0444);
MODULE_PARM_DESC(sleeping,
		 "behave as a bus expander: can_sleep, a mutex, a sleep in each callback");

/**
 * struct qkboard_gpio_bank - one bank of 32 lines
 * @chip: the bank's gpio_chip
 * @output: bit set when the line is an output
 * @driven: level each line drives as an output
 * @pulled: level each line reads as an input
 * @fault: per line, 0 or the negative errno that its get, get_direction,
 *	direction_input and direction_output calls return
 *
 * @output, @driven, @pulled and @fault are protected by the banks' lock:
 * qkboard_gpio_spinlock, or qkboard_gpio_mutex on a sleeping controller
 * (qkboard_gpio_locked()).
 */
struct qkboard_gpio_bank {
	struct gpio_chip chip;
	u32 output;
	u32 driven;
	u32 pulled;
	int fault[QKBOARD_GPIO_BANK_LINES];
};

/* Protect the banks' lines: the spinlock by default, the mutex if sleeping. */
static DEFINE_SPINLOCK(qkboard_gpio_spinlock);
static DEFINE_MUTEX(qkboard_gpio_mutex);
static struct qkboard_gpio_bank qkboard_gpio_banks[QKBOARD_GPIO_BANKS];
static struct dentry *qkboard_gpio_debugfs;

static const char *const qkboard_gpio_labels[QKBOARD_GPIO_BANKS] = {
	"GPIO0", "GPIO1", "GPIO2", "GPIO3", "GPIO4",
};

/**
 * struct qkboard_gpio_access - one access to the banks' state
 * @bank: the bank of the line
 * @offset: the line within @bank
 * @value: the level or errno to store, or the result read
 */
struct qkboard_gpio_access {
	struct qkboard_gpio_bank *bank;
	unsigned int offset;
	int value;
};

static void qkboard_gpio_assert_held(void)
{
	if (sleeping)
		lockdep_assert_held(&qkboard_gpio_mutex);
	else
		lockdep_assert_held(&qkboard_gpio_spinlock);
}

/*
 * Runs @op on @data under the banks' lock. A callback of a sleeping
 * controller (@transfer) sleeps under it first, as a bus transfer would;
 * debugfs takes the lock only.
 */
static void qkboard_gpio_locked(void (*op)(void *data), void *data,
				bool transfer)
{
	unsigned long flags;

	if (sleeping) {
		mutex_lock(&qkboard_gpio_mutex);
		if (transfer)
			usleep_range(QKBOARD_GPIO_TRANSFER_MIN_US,
				     QKBOARD_GPIO_TRANSFER_MAX_US);
		op(data);
		mutex_unlock(&qkboard_gpio_mutex);
		return;
	}
	spin_lock_irqsave(&qkboard_gpio_spinlock, flags);
	op(data);
	spin_unlock_irqrestore(&qkboard_gpio_spinlock, flags);
}

/* A gpio_chip callback's access to line @offset of @gc's bank. */
static int qkboard_gpio_call(struct gpio_chip *gc, unsigned int offset,
			     int value, void (*op)(void *data))
{
	struct qkboard_gpio_access access = {
		.bank = gpiochip_get_data(gc),
		.offset = offset,
		.value = value,
	};

	qkboard_gpio_locked(op, &access, true);
	return access.value;
}

/* The level a line shows: what it drives as an output, else what it reads. */
static int qkboard_gpio_level(const struct qkboard_gpio_bank *bank,
			      unsigned int offset)
{
	u32 levels;

	qkboard_gpio_assert_held();
	levels = (bank->output & BIT(offset)) ? bank->driven : bank->pulled;
	return !!(levels & BIT(offset));
}

static void qkboard_gpio_assign(u32 *bits, unsigned int offset, int value)
{
	qkboard_gpio_assert_held();
	if (value)
		*bits |= BIT(offset);
	else
		*bits &= ~BIT(offset);
}

static void qkboard_gpio_read_direction(void *data)
{
	struct qkboard_gpio_access *a = data;
	int ret = a->bank->fault[a->offset];

	if (!ret)
		ret = (a->bank->output & BIT(a->offset)) ?
			GPIO_LINE_DIRECTION_OUT : GPIO_LINE_DIRECTION_IN;
	a->value = ret;
}

static int qkboard_gpio_get_direction(struct gpio_chip *gc,
				      unsigned int offset)
{
	return qkboard_gpio_call(gc, offset, 0, qkboard_gpio_read_direction);
}

static void qkboard_gpio_make_input(void *data)
{
	struct qkboard_gpio_access *a = data;
	int ret = a->bank->fault[a->offset];

	if (!ret)
		a->bank->output &= ~BIT(a->offset);
	a->value = ret;
}

static int qkboard_gpio_direction_input(struct gpio_chip *gc,
					unsigned int offset)
{
	return qkboard_gpio_call(gc, offset, 0, qkboard_gpio_make_input);
}

static void qkboard_gpio_make_output(void *data)
{
	struct qkboard_gpio_access *a = data;
	int ret = a->bank->fault[a->offset];

	if (!ret) {
		qkboard_gpio_assign(&a->bank->driven, a->offset, a->value);
		a->bank->output |= BIT(a->offset);
	}
	a->value = ret;
}

static int qkboard_gpio_direction_output(struct gpio_chip *gc,
					 unsigned int offset, int value)
{
	return qkboard_gpio_call(gc, offset, value, qkboard_gpio_make_output);
}

static void qkboard_gpio_read_level(void *data)
{
	struct qkboard_gpio_access *a = data;

	a->value = a->bank->fault[a->offset] ?:
		   qkboard_gpio_level(a->bank, a->offset);
}

static int qkboard_gpio_get(struct gpio_chip *gc, unsigned int offset)
{
	return qkboard_gpio_call(gc, offset, 0, qkboard_gpio_read_level);
}

/* Like a data register, the driven level is kept even for an input. */
static void qkboard_gpio_drive(void *data)
{
	struct qkboard_gpio_access *a = data;

	qkboard_gpio_assign(&a->bank->driven, a->offset, a->value);
}

static void qkboard_gpio_set(struct gpio_chip *gc, unsigned int offset,
			     int value)
{
	qkboard_gpio_call(gc, offset, value, qkboard_gpio_drive);
}

/* The direction and level of every line, taken at one moment. */
struct qkboard_gpio_snapshot {
	bool output[QKBOARD_GPIO_LINES];
	u8 level[QKBOARD_GPIO_LINES];
};

static void qkboard_gpio_take_snapshot(void *data)
{
	struct qkboard_gpio_snapshot *snap = data;
	struct qkboard_gpio_bank *bank;
	unsigned int line, offset;

	for (line = 0; line < QKBOARD_GPIO_LINES; line++) {
		bank = &qkboard_gpio_banks[line / QKBOARD_GPIO_BANK_LINES];
		offset = line % QKBOARD_GPIO_BANK_LINES;
		snap->output[line] = bank->output & BIT(offset);
		snap->level[line] = qkboard_gpio_level(bank, offset);
	}
}

/* "N in|out LEVEL" for each of the 160 lines, from one snapshot. */
static int qkboard_gpio_state_show(struct seq_file *s, void *unused)
{
	struct qkboard_gpio_snapshot snap;
	unsigned int line;

	qkboard_gpio_locked(qkboard_gpio_take_snapshot, &snap, false);
	for (line = 0; line < QKBOARD_GPIO_LINES; line++)
		seq_printf(s, "%u %s %d\n", line,
			   snap.output[line] ? "out" : "in", snap.level[line]);
	return 0;
}
DEFINE_SHOW_ATTRIBUTE(qkboard_gpio_state);

/*
 * Parses "N V" written to a debugfs file: a line N (0..159), given back as
 * its bank and offset, and a value V of at most @max.
 */
static int qkboard_gpio_parse_line_value(const char __user *ubuf,
					 size_t count, unsigned int max,
					 struct qkboard_gpio_bank **bank,
					 unsigned int *offset,
					 unsigned int *value)
{
	unsigned int line;
	char buf[24];
	char *text, *sep;

	if (count >= sizeof(buf))
		return -EINVAL;
	if (copy_from_user(buf, ubuf, count))
		return -EFAULT;
	buf[count] = '\0';

	text = strim(buf);
	sep = strchr(text, ' ');
	if (!sep)
		return -EINVAL;
	*sep = '\0';
	if (kstrtouint(text, 10, &line) ||
	    kstrtouint(skip_spaces(sep + 1), 10, value) ||
	    line >= QKBOARD_GPIO_LINES || *value > max)
		return -EINVAL;

	*bank = &qkboard_gpio_banks[line / QKBOARD_GPIO_BANK_LINES];
	*offset = line % QKBOARD_GPIO_BANK_LINES;
	return 0;
}

static void qkboard_gpio_pull(void *data)
{
	struct qkboard_gpio_access *a = data;

	qkboard_gpio_assign(&a->bank->pulled, a->offset, a->value);
}

/* "N V": input line N (0..159) reads level V (0 or 1) from now on. */
static ssize_t qkboard_gpio_pull_write(struct file *file,
				       const char __user *ubuf, size_t count,
				       loff_t *ppos)
{
	struct qkboard_gpio_access access;
	unsigned int value;
	int ret;

	ret = qkboard_gpio_parse_line_value(ubuf, count, 1, &access.bank,
					    &access.offset, &value);
	if (ret)
		return ret;

	access.value = value;
	qkboard_gpio_locked(qkboard_gpio_pull, &access, false);
	return count;
}

static const struct file_operations qkboard_gpio_pull_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.write = qkboard_gpio_pull_write,
	.llseek = no_llseek,
};

static void qkboard_gpio_set_fault(void *data)
{
	struct qkboard_gpio_access *a = data;

	a->bank->fault[a->offset] = a->value;
}

/*
 * "N E": the read and direction calls of line N fail with -E from now on
 * (E an errno); "N 0" makes them work again.
 */
static ssize_t qkboard_gpio_fail_write(struct file *file,
				       const char __user *ubuf, size_t count,
				       loff_t *ppos)
{
	struct qkboard_gpio_access access;
	unsigned int error;
	int ret;

	ret = qkboard_gpio_parse_line_value(ubuf, count, MAX_ERRNO,
					    &access.bank, &access.offset,
					    &error);
	if (ret)
		return ret;

	access.value = -(int)error;
	qkboard_gpio_locked(qkboard_gpio_set_fault, &access, false);
	return count;
}

static const struct file_operations qkboard_gpio_fail_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.write = qkboard_gpio_fail_write,
	.llseek = no_llseek,
};

static void qkboard_gpio_remove_banks(unsigned int count)
{
	while (count--)
		gpiochip_remove(&qkboard_gpio_banks[count].chip);
}

static int __init qkboard_gpio_init(void)
{
	struct qkboard_gpio_bank *bank;
	struct gpio_chip *gc;
	unsigned int i;
	int ret;

	for (i = 0; i < QKBOARD_GPIO_BANKS; i++) {
		bank = &qkboard_gpio_banks[i];
		gc = &bank->chip;
		gc->label = qkboard_gpio_labels[i];
		gc->owner = THIS_MODULE;
		gc->base = i * QKBOARD_GPIO_BANK_LINES;
		gc->ngpio = QKBOARD_GPIO_BANK_LINES;
		gc->can_sleep = sleeping;
		gc->get_direction = qkboard_gpio_get_direction;
		gc->direction_input = qkboard_gpio_direction_input;
		gc->direction_output = qkboard_gpio_direction_output;
		gc->get = qkboard_gpio_get;
		gc->set = qkboard_gpio_set;

		ret = gpiochip_add_data(gc, bank);
		if (ret) {
			pr_err("cannot add bank %s: %d\n", gc->label, ret);
			goto err_remove_banks;
		}
	}

	qkboard_gpio_debugfs = debugfs_create_dir("qkboard-gpio", NULL);
	debugfs_create_file("state", 0444, qkboard_gpio_debugfs, NULL,
			    &qkboard_gpio_state_fops);
	debugfs_create_file("pull", 0200, qkboard_gpio_debugfs, NULL,
			    &qkboard_gpio_pull_fops);
	debugfs_create_file("fail", 0200, qkboard_gpio_debugfs, NULL,
			    &qkboard_gpio_fail_fops);
	return 0;

err_remove_banks:
	qkboard_gpio_remove_banks(i);
	return ret;
}

static void __exit qkboard_gpio_exit(void)
{
	debugfs_remove_recursive(qkboard_gpio_debugfs);
	qkboard_gpio_remove_banks(QKBOARD_GPIO_BANKS);
}

module_init(qkboard_gpio_init);
module_exit(qkboard_gpio_exit);

MODULE_DESCRIPTION("GPIO controller of the emulated QkGpio board");
MODULE_LICENSE("GPL");
