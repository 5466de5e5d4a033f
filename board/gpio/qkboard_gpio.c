// SPDX-License-Identifier: GPL-2.0
/*
 * The emulated board's GPIO controller: five banks of 32 lines, GPIO0 to
 * GPIO4, at global line numbers 0 to 159 (bank N starts at 32 * N).
 *
 * The lines drive nothing. Each keeps a direction, the level it drives as
 * an output and the level it reads as an input; debugfs shows them all and
 * lets a test pull an input high or low, or make the line's read and
 * direction calls fail. Values are set under a spinlock, so consumers may
 * set them with interrupts masked.
 */

#define pr_fmt(fmt) KBUILD_MODNAME ": " fmt

#include <linux/bits.h>
#include <linux/debugfs.h>
#include <linux/err.h>
#include <linux/gpio/driver.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/seq_file.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include <linux/uaccess.h>

#define QKBOARD_GPIO_BANKS		5
#define QKBOARD_GPIO_BANK_LINES		32
#define QKBOARD_GPIO_LINES		(QKBOARD_GPIO_BANKS * QKBOARD_GPIO_BANK_LINES)

/**
 * struct qkboard_gpio_bank - one bank of 32 lines
 * @chip: the bank's gpio_chip
 * @output: bit set when the line is an output
 * @driven: level each line drives as an output
 * @pulled: level each line reads as an input
 * @fault: per line, 0 or the negative errno that its get, get_direction,
 *	direction_input and direction_output calls return
 *
 * @output, @driven, @pulled and @fault are protected by qkboard_gpio_lock.
 */
struct qkboard_gpio_bank {
	struct gpio_chip chip;
	u32 output;
	u32 driven;
	u32 pulled;
	int fault[QKBOARD_GPIO_BANK_LINES];
};

static DEFINE_SPINLOCK(qkboard_gpio_lock);	/* protects the banks' lines */
static struct qkboard_gpio_bank qkboard_gpio_banks[QKBOARD_GPIO_BANKS];
static struct dentry *qkboard_gpio_debugfs;

static const char *const qkboard_gpio_labels[QKBOARD_GPIO_BANKS] = {
	"GPIO0", "GPIO1", "GPIO2", "GPIO3", "GPIO4",
};

/* The level a line shows: what it drives as an output, else what it reads. */
static int qkboard_gpio_level(const struct qkboard_gpio_bank *bank,
			      unsigned int offset)
{
	u32 levels;

	lockdep_assert_held(&qkboard_gpio_lock);
	levels = (bank->output & BIT(offset)) ? bank->driven : bank->pulled;
	return !!(levels & BIT(offset));
}

static void qkboard_gpio_assign(u32 *bits, unsigned int offset, int value)
{
	lockdep_assert_held(&qkboard_gpio_lock);
	if (value)
		*bits |= BIT(offset);
	else
		*bits &= ~BIT(offset);
}

static int qkboard_gpio_get_direction(struct gpio_chip *gc,
				      unsigned int offset)
{
	struct qkboard_gpio_bank *bank = gpiochip_get_data(gc);
	unsigned long flags;
	int ret;

	spin_lock_irqsave(&qkboard_gpio_lock, flags);
	ret = bank->fault[offset];
	if (!ret)
		ret = (bank->output & BIT(offset)) ? GPIO_LINE_DIRECTION_OUT :
						     GPIO_LINE_DIRECTION_IN;
	spin_unlock_irqrestore(&qkboard_gpio_lock, flags);

	return ret;
}

static int qkboard_gpio_direction_input(struct gpio_chip *gc,
					unsigned int offset)
{
	struct qkboard_gpio_bank *bank = gpiochip_get_data(gc);
	unsigned long flags;
	int ret;

	spin_lock_irqsave(&qkboard_gpio_lock, flags);
	ret = bank->fault[offset];
	if (!ret)
		bank->output &= ~BIT(offset);
	spin_unlock_irqrestore(&qkboard_gpio_lock, flags);

	return ret;
}

static int qkboard_gpio_direction_output(struct gpio_chip *gc,
					 unsigned int offset, int value)
{
	struct qkboard_gpio_bank *bank = gpiochip_get_data(gc);
	unsigned long flags;
	int ret;

	spin_lock_irqsave(&qkboard_gpio_lock, flags);
	ret = bank->fault[offset];
	if (!ret) {
		qkboard_gpio_assign(&bank->driven, offset, value);
		bank->output |= BIT(offset);
	}
	spin_unlock_irqrestore(&qkboard_gpio_lock, flags);

	return ret;
}

static int qkboard_gpio_get(struct gpio_chip *gc, unsigned int offset)
{
	struct qkboard_gpio_bank *bank = gpiochip_get_data(gc);
	unsigned long flags;
	int level;

	spin_lock_irqsave(&qkboard_gpio_lock, flags);
	level = bank->fault[offset] ?: qkboard_gpio_level(bank, offset);
	spin_unlock_irqrestore(&qkboard_gpio_lock, flags);

	return level;
}

/* Like a data register, the driven level is kept even for an input. */
static void qkboard_gpio_set(struct gpio_chip *gc, unsigned int offset,
			     int value)
{
	struct qkboard_gpio_bank *bank = gpiochip_get_data(gc);
	unsigned long flags;

	spin_lock_irqsave(&qkboard_gpio_lock, flags);
	qkboard_gpio_assign(&bank->driven, offset, value);
	spin_unlock_irqrestore(&qkboard_gpio_lock, flags);
}

/* "N in|out LEVEL" for each of the 160 lines, from one snapshot. */
static int qkboard_gpio_state_show(struct seq_file *s, void *unused)
{
	bool output[QKBOARD_GPIO_LINES];
	u8 level[QKBOARD_GPIO_LINES];
	struct qkboard_gpio_bank *bank;
	unsigned long flags;
	unsigned int line, offset;

	spin_lock_irqsave(&qkboard_gpio_lock, flags);
	for (line = 0; line < QKBOARD_GPIO_LINES; line++) {
		bank = &qkboard_gpio_banks[line / QKBOARD_GPIO_BANK_LINES];
		offset = line % QKBOARD_GPIO_BANK_LINES;
		output[line] = bank->output & BIT(offset);
		level[line] = qkboard_gpio_level(bank, offset);
	}
	spin_unlock_irqrestore(&qkboard_gpio_lock, flags);

	for (line = 0; line < QKBOARD_GPIO_LINES; line++)
		seq_printf(s, "%u %s %d\n", line, output[line] ? "out" : "in",
			   level[line]);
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

/* "N V": input line N (0..159) reads level V (0 or 1) from now on. */
static ssize_t qkboard_gpio_pull_write(struct file *file,
				       const char __user *ubuf, size_t count,
				       loff_t *ppos)
{
	struct qkboard_gpio_bank *bank;
	unsigned int offset, value;
	unsigned long flags;
	int ret;

	ret = qkboard_gpio_parse_line_value(ubuf, count, 1, &bank, &offset,
					    &value);
	if (ret)
		return ret;

	spin_lock_irqsave(&qkboard_gpio_lock, flags);
	qkboard_gpio_assign(&bank->pulled, offset, value);
	spin_unlock_irqrestore(&qkboard_gpio_lock, flags);
	return count;
}

static const struct file_operations qkboard_gpio_pull_fops = {
	.owner = THIS_MODULE,
	.open = simple_open,
	.write = qkboard_gpio_pull_write,
	.llseek = no_llseek,
};

/*
 * "N E": the read and direction calls of line N fail with -E from now on
 * (E an errno); "N 0" makes them work again.
 */
static ssize_t qkboard_gpio_fail_write(struct file *file,
				       const char __user *ubuf, size_t count,
				       loff_t *ppos)
{
	struct qkboard_gpio_bank *bank;
	unsigned int offset, error;
	unsigned long flags;
	int ret;

	ret = qkboard_gpio_parse_line_value(ubuf, count, MAX_ERRNO, &bank,
					    &offset, &error);
	if (ret)
		return ret;

	spin_lock_irqsave(&qkboard_gpio_lock, flags);
	bank->fault[offset] = -(int)error;
	spin_unlock_irqrestore(&qkboard_gpio_lock, flags);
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
		gc->can_sleep = false;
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
