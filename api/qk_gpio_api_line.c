// SPDX-License-Identifier: GPL-2.0
/*
 * Operations on a claimed line: read, set and get the direction, write,
 * the refused group-wide calls, and the audio amplifier's mode select.
 * Each looks its claim up once and drives the line through the descriptor
 * that the claim keeps. Levels are raw: no active-low inversion.
 *
 * Read, and write on a controller that does not sleep, find the claim and
 * use it as counted readers (gpio_readers.c), taking no lock and no hold:
 * a line is given back only once the readers that may have found its
 * claim have left. What may sleep (the direction calls, a write on a
 * controller that sleeps, the train) holds the claim instead.
 */
#include <linux/bitops.h>
#include <linux/delay.h>
#include <linux/export.h>
#include <linux/gpio.h>
#include <linux/gpio/consumer.h>
#include <linux/irqflags.h>
#include <linux/kernel.h>
#include <linux/printk.h>
#include <linux/wait_bit.h>
#include "gpio_claim.h"
#include "gpio_readers.h"
#include "gpio_request_mgr.h"
#include "qk_gpio_trace.h"

/*
 * The amplifier's mode select: after a low period of at least 2 ms, the
 * control line shows as many rising edges as the mode number (1 to 4) and
 * stays high.
 */
#define QK_AMP_PULSES_MAX	4
#define QK_AMP_LOW_MIN_US	2000
#define QK_AMP_LOW_MAX_US	2500
#define QK_AMP_EDGE_US		1

/*
 * One bit per line, set while a train is sent on it: a second train on the
 * same line sleeps until the first has ended.
 */
static DECLARE_BITMAP(GpioLine_trains, QK_GPIO_LINE_COUNT);

static void GpioLine_notOccupied(u32 handle, const char *pOp, bool errorTag)
{
	printk(KERN_DEFAULT "at %s() Gpio is not Occupied%s, handle: 0x%lX!\n",
	       pOp, errorTag ? " <Error>" : "", (unsigned long)handle);
}

/**
 * GpioLine_get() - get a hold on a claim
 * @handle: the claim's handle
 * @pOp: the operation's name, as its log lines give it
 * @errorTag: whether the operation's not-occupied line carries " <Error>"
 *
 * Logs the operation's line when no claim has @handle.
 *
 * Return: the record, held, or NULL.
 */
static struct GpioRequestNode *GpioLine_get(u32 handle, const char *pOp,
					     bool errorTag)
{
	struct GpioRequestNode *node = GpioClaim_get(handle);

	if (!node)
		GpioLine_notOccupied(handle, pOp, errorTag);
	return node;
}

/* 1 for an output, 0 for an input, 2 when the library cannot tell. */
static int GpioLine_direction(const struct GpioRequestNode *node)
{
	int res = gpiod_get_direction(node->desc);

	if (res < 0) {
		printk(KERN_DEFAULT "at QkGpioApi_getDirection() gpiod_get_direction() Failed: GPIO%d_%d, res: %d!\n",
		       node->claim.req.group, node->claim.req.num, res);
		return QK_GPIO_QUERY_FAILED;
	}
	return res == GPIO_LINE_DIRECTION_OUT;
}

/*
 * The check before a line is driven: write and the pulse train refuse a
 * line that is not an output under the name of QkGpioApi_write().
 */
static bool GpioLine_isOutput(const struct GpioRequestNode *node)
{
	if (GpioLine_direction(node) == 1)
		return true;

	printk(KERN_DEFAULT "at QkGpioApi_write(), Dir is IN: GPIO%d_%d <WARNING>!\n",
	       node->claim.req.group, node->claim.req.num);
	return false;
}

static unsigned int GpioLine_index(const struct GpioRequestNode *node)
{
	return GpioPin_line(node->claim.req.group, node->claim.req.num);
}

/**
 * QkGpioApi_read() - read the level of a claimed line
 * @handle: the claim's handle
 *
 * Does not sleep.
 *
 * Return: 1 if the line reads high, 0 if low, 2 on failure.
 */
int QkGpioApi_read(u32 handle)
{
	struct GpioRequestNode *node;
	u32 group = 0, num = 0;
	unsigned int reader;
	int res;

	reader = GpioReaders_enter();
	node = GpioRequestMgr_lookupRcu(handle);
	if (node) {
		res = gpiod_get_raw_value(node->desc);
		group = node->claim.req.group;
		num = node->claim.req.num;
	}
	GpioReaders_leave(reader);

	if (!node) {
		GpioLine_notOccupied(handle, "QkGpioApi_read", true);
		return QK_GPIO_QUERY_FAILED;
	}
	if (res < 0) {
		printk(KERN_DEFAULT "at QkGpioApi_read() gpiod_get_raw_value() Failed: GPIO%d_%d, res: %d!\n",
		       group, num, res);
		return QK_GPIO_QUERY_FAILED;
	}
	return !!res;
}
EXPORT_SYMBOL_GPL(QkGpioApi_read);

/**
 * QkGpioApi_setDirection() - make a claimed line an input or an output
 * @handle: the claim's handle
 * @dir: 0 for input, anything else for output
 * @level: the level an output drives (0 low, anything else high)
 *
 * Sleeps only if the GPIO controller's direction callbacks do (some take
 * pinctrl's mutex); the board's controller does not.
 *
 * Return: 0 on success, -1 on failure.
 */
int QkGpioApi_setDirection(u32 handle, int dir, int level)
{
	struct GpioRequestNode *node;
	const char *pCall;
	int res;

	node = GpioLine_get(handle, "QkGpioApi_setDirection", true);
	if (!node)
		return -1;

	if (dir) {
		pCall = "gpiod_direction_output_raw";
		res = gpiod_direction_output_raw(node->desc, level);
	} else {
		pCall = "gpiod_direction_input";
		res = gpiod_direction_input(node->desc);
	}
	if (res < 0) {
		printk(KERN_DEFAULT "at QkGpioApi_setDirection() %s() Failed: GPIO%d_%d, res: %d!\n",
		       pCall, node->claim.req.group, node->claim.req.num, res);
		res = -1;
	} else {
		res = 0;
	}

	GpioClaim_put(node);
	return res;
}
EXPORT_SYMBOL_GPL(QkGpioApi_setDirection);

/**
 * QkGpioApi_getDirection() - tell whether a claimed line is an output
 * @handle: the claim's handle
 *
 * Sleeps only if the GPIO controller's get_direction callback does.
 *
 * Return: 1 for an output, 0 for an input, 2 on failure.
 */
int QkGpioApi_getDirection(u32 handle)
{
	struct GpioRequestNode *node;
	int res;

	node = GpioLine_get(handle, "QkGpioApi_getDirection", false);
	if (!node)
		return QK_GPIO_QUERY_FAILED;

	res = GpioLine_direction(node);
	GpioClaim_put(node);
	return res;
}
EXPORT_SYMBOL_GPL(QkGpioApi_getDirection);

/* Drives the line of a claim found or held: 0, or -1 for an input. */
static int GpioLine_write(const struct GpioRequestNode *node, int level)
{
	if (!GpioLine_isOutput(node))
		return -1;
	gpiod_set_raw_value(node->desc, level);
	return 0;
}

/**
 * QkGpioApi_write() - drive a claimed output line
 * @handle: the claim's handle
 * @level: 0 for low, anything else for high
 *
 * The line's direction is checked first. Does not sleep, unless the GPIO
 * controller's line may sleep: then the claim is held, and the direction
 * check and the write sleep as the controller does.
 *
 * Return: 0 on success, -1 on failure, also when the line is not an output.
 */
int QkGpioApi_write(u32 handle, int level)
{
	struct GpioRequestNode *node;
	bool canSleep = false;
	unsigned int reader;
	int res = -1;

	reader = GpioReaders_enter();
	node = GpioRequestMgr_lookupRcu(handle);
	if (node) {
		canSleep = node->canSleep;
		if (!canSleep)
			res = GpioLine_write(node, level);
	}
	GpioReaders_leave(reader);
	if (!canSleep) {
		if (!node)
			GpioLine_notOccupied(handle, "QkGpioApi_write", true);
		return res;
	}

	node = GpioLine_get(handle, "QkGpioApi_write", true);
	if (!node)
		return -1;
	res = GpioLine_write(node, level);
	GpioClaim_put(node);
	return res;
}
EXPORT_SYMBOL_GPL(QkGpioApi_write);

/**
 * QkGpioApi_readGroup() - read a whole group; not available
 * @handle: not examined
 *
 * Lines are driven one by one through the GPIO library.
 *
 * Return: -1.
 */
int QkGpioApi_readGroup(u32 __always_unused handle)
{
	printk(KERN_DEFAULT "@QkGpioApi_readGroup(), gpiolib mode not support ReadGroup\n");
	return -1;
}
EXPORT_SYMBOL_GPL(QkGpioApi_readGroup);

/**
 * QkGpioApi_writeGroup() - write a whole group; not available
 * @handle: not examined
 * @value: not examined
 *
 * Return: -1.
 */
int QkGpioApi_writeGroup(u32 __always_unused handle,
			 u32 __always_unused value)
{
	printk(KERN_DEFAULT "@QkGpioApi_writeGroup(), gpiolib mode not support WriteGroup\n");
	return -1;
}
EXPORT_SYMBOL_GPL(QkGpioApi_writeGroup);

/*
 * Two or more pulses of 1 us must not be stretched by an interrupt, or the
 * amplifier counts them wrong: they go out with local interrupts masked.
 * Nothing in here sleeps, allocates or logs.
 *
 * On PREEMPT_RT they go out with interrupts on: a controller's spinlock_t
 * is a sleeping lock there, which may not be taken with interrupts masked,
 * and interrupt handlers run in threads, so that only a task of a higher
 * priority than the caller's can stretch a pulse.
 */
static void GpioLine_sendPulses(const struct GpioRequestNode *node, u32 count)
{
	unsigned long flags = 0;
	u32 i;

	if (!IS_ENABLED(CONFIG_PREEMPT_RT))
		local_irq_save(flags);
	udelay(QK_AMP_EDGE_US);
	for (i = 1; i < count; i++) {
		gpiod_set_raw_value(node->desc, 1);
		udelay(QK_AMP_EDGE_US);
		gpiod_set_raw_value(node->desc, 0);
		udelay(QK_AMP_EDGE_US);
	}
	gpiod_set_raw_value(node->desc, 1);
	if (!IS_ENABLED(CONFIG_PREEMPT_RT))
		local_irq_restore(flags);
}

/**
 * QkGpioApi_writeAudioAmplifier() - select the amplifier's mode
 * @handle: the claim of the amplifier's control line, an output
 * @count: the number of pulses: 0 only drives the line low, counts above 4
 *	send 4
 *
 * Sleeps for the low period, holding the claim throughout. A second train
 * on the same line waits until this one has ended; a fatal signal ends
 * that wait. A train whose claim was cancelled while it waited drives
 * nothing, and so does one whose line was made an input while it waited.
 * A write or a direction change meanwhile is not held back. The
 * refusals are logged under the name of QkGpioApi_write(), whose checks
 * they are.
 *
 * Return: 0 on success, -1 if the claim is unknown or was cancelled, the
 * line is not an output, or the wait was killed.
 */
int QkGpioApi_writeAudioAmplifier(u32 handle, u32 count)
{
	struct GpioRequestNode *node;
	unsigned int line;
	int res = -1;

	might_sleep();

	node = GpioLine_get(handle, "QkGpioApi_write", true);
	if (!node)
		return -1;

	/*
	 * The checks come once the line is ours: a train that waited
	 * behind another may find its claim cancelled or its line made an
	 * input meanwhile.
	 */
	line = GpioLine_index(node);
	if (wait_on_bit_lock(GpioLine_trains, line, TASK_KILLABLE))
		goto out_put;
	if (GpioRequestMgr_isEnded(node)) {
		GpioLine_notOccupied(handle, "QkGpioApi_write", true);
		goto out_unlock;
	}
	if (!GpioLine_isOutput(node))
		goto out_unlock;

	trace_qk_gpio_train(&node->claim.req, node->claim.isKernel, count, 0);
	gpiod_set_raw_value(node->desc, 0);
	if (count) {
		usleep_range(QK_AMP_LOW_MIN_US, QK_AMP_LOW_MAX_US);
		count = min_t(u32, count, QK_AMP_PULSES_MAX);
		if (count == 1)
			gpiod_set_raw_value(node->desc, 1);
		else
			GpioLine_sendPulses(node, count);
	}
	res = 0;
out_unlock:
	clear_and_wake_up_bit(line, GpioLine_trains);
out_put:
	GpioClaim_put(node);
	return res;
}
EXPORT_SYMBOL_GPL(QkGpioApi_writeAudioAmplifier);
