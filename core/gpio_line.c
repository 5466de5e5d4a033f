// SPDX-License-Identifier: GPL-2.0
/*
 * The operations on a claimed line, which exports/qk_gpio_api_line.c
 * exports: each finds the claim once, drives the line through the
 * descriptor that the claim keeps, and copies what its log lines need.
 * Levels are raw: no active-low inversion.
 *
 * Read and write, on a controller that does not sleep, find the claim and
 * use it as counted readers (gpio_readers.c), inside one read section,
 * taking no lock and no hold: a line is given back only once the readers
 * that may have found its claim have left. On a controller that may sleep
 * (one behind a bus) they hold the claim instead and use gpiolib's
 * _cansleep calls, outside any read section. Write asks the direction
 * inside the read section too: on a controller that does not sleep,
 * get_direction must not sleep either (include/qk_gpio.h says so), which
 * a hold would not make any safer for the read section's other callers
 * and would cost every write two atomic operations. The direction calls
 * of their own, which may sleep on a controller that routes them through
 * pinctrl, and the train always hold the claim. Log lines are written
 * once the read section has ended, from what was copied inside.
 *
 * The read section of read and write is inline, in gpio_line.h, so that
 * the control device's READ and WRITE run it in their own frame: the
 * lookup in the handles' slots and the library's call, with no call of
 * this module's in between. Whatever it
 * does not finish (an unknown handle, a controller that may sleep, a
 * failure or a refusal) comes here, to GpioLine_readRest() and
 * GpioLine_writeRest(), which log and answer as every other path does.
 */
#include <linux/bitops.h>
#include <linux/delay.h>
#include <linux/gpio.h>
#include <linux/gpio/consumer.h>
#include <linux/irqflags.h>
#include <linux/kernel.h>
#include <linux/printk.h>
#include <linux/wait_bit.h>
#include "gpio_claim.h"
#include "gpio_handles.h"
#include "gpio_line.h"
#include "gpio_pin.h"
#include "gpio_readers.h"
#include "gpio_request_mgr.h"
#include "gpio_watch.h"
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

/**
 * struct GpioLineUse - one use of a claim's line, and what it got
 * @group: the claim's group, copied while the record was in use
 * @num: the claim's line number, copied with @group
 * @dir: for a direction change: 0 for input, anything else for output
 * @level: the level that a write or a change to output drives
 * @pCall: for a direction change: the GPIO library's call that was made
 * @res: the GPIO library's answer: the raw level read, the direction
 *	found (a write's check included) or the direction change's result
 * @watched: for a change to output: refused, the line is watched
 *
 * The record is left behind once the use ends (a read section, or a hold
 * put): the log lines are written from this copy.
 */
struct GpioLineUse {
	u32 group;
	u32 num;
	int dir;
	int level;
	const char *pCall;
	int res;
	bool watched;
};

/* A use of the line of @node: does not sleep unless @node->canSleep. */
typedef void (*GpioLineOp)(const struct GpioRequestNode *node,
			   struct GpioLineUse *use);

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

/* Runs @op on @node, having copied what the log lines need. */
static void GpioLine_run(const struct GpioRequestNode *node, GpioLineOp op,
			 struct GpioLineUse *use)
{
	use->group = node->claim.req.group;
	use->num = node->claim.req.num;
	op(node, use);
}

/*
 * Runs @op on the line of the claim of @handle under a hold. Logs the
 * operation's not-occupied line when no claim has @handle.
 *
 * Return: true once @op has run.
 */
static bool GpioLine_useHeld(u32 handle, GpioLineOp op,
			     struct GpioLineUse *use, const char *pOp,
			     bool errorTag)
{
	struct GpioRequestNode *node = GpioLine_get(handle, pOp, errorTag);

	if (!node)
		return false;
	GpioLine_run(node, op, use);
	GpioClaim_put(node);
	return true;
}

/* 1 for an output, 0 for an input, 2 when the library could not tell. */
static int GpioLine_direction(const struct GpioLineUse *use)
{
	if (use->res < 0) {
		printk(KERN_DEFAULT "at QkGpioApi_getDirection() gpiod_get_direction() Failed: GPIO%d_%d, res: %d!\n",
		       use->group, use->num, use->res);
		return QK_GPIO_QUERY_FAILED;
	}
	return use->res == GPIO_LINE_DIRECTION_OUT;
}

/*
 * The check before a line is driven: write and the pulse train refuse a
 * line that is not an output under the name of QkGpioApi_write().
 */
static bool GpioLine_isOutput(const struct GpioLineUse *use)
{
	int dir = GpioLine_direction(use);

	if (dir == 1)
		return true;
	/* A failed query logged its own line; the direction is not known. */
	if (dir == 0)
		printk(KERN_DEFAULT "at QkGpioApi_write(), Dir is IN: GPIO%d_%d <WARNING>!\n",
		       use->group, use->num);
	return false;
}

static unsigned int GpioLine_index(const struct GpioRequestNode *node)
{
	return GpioPin_line(node->claim.req.group, node->claim.req.num);
}

static void GpioLine_readLevel(const struct GpioRequestNode *node,
			       struct GpioLineUse *use)
{
	if (node->canSleep)
		use->res = gpiod_get_raw_value_cansleep(node->desc);
	else
		use->res = gpiod_get_raw_value(node->desc);
}

/*
 * gpiod_direction_output_raw() does not refuse a line whose interrupt is
 * requested, as gpiolib's other output calls do: a watched line is
 * refused here.
 */
static void GpioLine_changeDirection(const struct GpioRequestNode *node,
				     struct GpioLineUse *use)
{
	if (use->dir) {
		use->pCall = "gpiod_direction_output_raw";
		use->res = GpioWatch_directionOutput(node, use->level,
						     &use->watched);
	} else {
		use->pCall = "gpiod_direction_input";
		use->res = gpiod_direction_input(node->desc);
	}
}

static void GpioLine_queryDirection(const struct GpioRequestNode *node,
				    struct GpioLineUse *use)
{
	use->res = gpiod_get_direction(node->desc);
}

/* Drives the line if it is an output; @use->res is the direction found. */
static void GpioLine_writeLevel(const struct GpioRequestNode *node,
				struct GpioLineUse *use)
{
	use->res = gpiod_get_direction(node->desc);
	if (use->res != GPIO_LINE_DIRECTION_OUT)
		return;
	if (node->canSleep)
		gpiod_set_raw_value_cansleep(node->desc, use->level);
	else
		gpiod_set_raw_value(node->desc, use->level);
}

/**
 * GpioLine_readRest() - finish a read that GpioLine_read() did not
 * @handle: the claim's handle
 * @reach: how far its hold-free part got
 * @res: for GPIO_LINE_USED, the level read, or the library's error
 * @group: for GPIO_LINE_USED, the claim's group
 * @num: for GPIO_LINE_USED, the claim's line number
 *
 * Logs the failure, or reads a line whose controller may sleep under a
 * hold.
 *
 * Return: 1 if the line reads high, 0 if low, 2 on failure.
 */
int GpioLine_readRest(u32 handle, enum GpioLineReach reach, int res,
		      u32 group, u32 num)
{
	struct GpioLineUse use = { .group = group, .num = num, .res = res };

	if (reach == GPIO_LINE_UNKNOWN) {
		GpioLine_notOccupied(handle, "QkGpioApi_read", true);
		return QK_GPIO_QUERY_FAILED;
	}
	if (reach == GPIO_LINE_SLEEPS &&
	    !GpioLine_useHeld(handle, GpioLine_readLevel, &use,
			      "QkGpioApi_read", true))
		return QK_GPIO_QUERY_FAILED;
	if (use.res < 0) {
		printk(KERN_DEFAULT "at QkGpioApi_read() gpiod_get_raw_value() Failed: GPIO%d_%d, res: %d!\n",
		       use.group, use.num, use.res);
		return QK_GPIO_QUERY_FAILED;
	}
	return !!use.res;
}

/**
 * GpioLine_setDirection() - make a claimed line an input or an output
 * @handle: the claim's handle
 * @dir: 0 for input, anything else for output
 * @level: the level an output drives (0 low, anything else high)
 *
 * What QkGpioApi_setDirection() exports; its description there says when
 * it sleeps.
 *
 * Return: 0 on success, -1 on failure.
 */
int GpioLine_setDirection(u32 handle, int dir, int level)
{
	struct GpioLineUse use = { .dir = dir, .level = level };

	if (!GpioLine_useHeld(handle, GpioLine_changeDirection, &use,
			      "QkGpioApi_setDirection", true))
		return -1;
	if (use.watched) {
		printk(KERN_DEFAULT "at QkGpioApi_setDirection(), Line is watched: GPIO%d_%d <WARNING>!\n",
		       use.group, use.num);
		return -1;
	}
	if (use.res < 0) {
		printk(KERN_DEFAULT "at QkGpioApi_setDirection() %s() Failed: GPIO%d_%d, res: %d!\n",
		       use.pCall, use.group, use.num, use.res);
		return -1;
	}
	return 0;
}

/**
 * GpioLine_getDirection() - tell whether a claimed line is an output
 * @handle: the claim's handle
 *
 * What QkGpioApi_getDirection() exports; its description there says when
 * it sleeps.
 *
 * Return: 1 for an output, 0 for an input, 2 on failure.
 */
int GpioLine_getDirection(u32 handle)
{
	struct GpioLineUse use;

	if (!GpioLine_useHeld(handle, GpioLine_queryDirection, &use,
			      "QkGpioApi_getDirection", false))
		return QK_GPIO_QUERY_FAILED;
	return GpioLine_direction(&use);
}

/**
 * GpioLine_writeRest() - finish a write that GpioLine_write() did not
 * @handle: the claim's handle
 * @level: 0 for low, anything else for high
 * @reach: how far its hold-free part got
 * @res: for GPIO_LINE_USED, the direction found
 * @group: for GPIO_LINE_USED, the claim's group
 * @num: for GPIO_LINE_USED, the claim's line number
 *
 * Logs the refusal, or writes a line whose controller may sleep under a
 * hold.
 *
 * Return: 0 on success, -1 on failure, also when the line is not an output.
 */
int GpioLine_writeRest(u32 handle, int level, enum GpioLineReach reach,
		       int res, u32 group, u32 num)
{
	struct GpioLineUse use = {
		.group = group, .num = num, .level = level, .res = res
	};

	if (reach == GPIO_LINE_UNKNOWN) {
		GpioLine_notOccupied(handle, "QkGpioApi_write", true);
		return -1;
	}
	if (reach == GPIO_LINE_SLEEPS &&
	    !GpioLine_useHeld(handle, GpioLine_writeLevel, &use,
			      "QkGpioApi_write", true))
		return -1;
	return GpioLine_isOutput(&use) ? 0 : -1;
}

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
 * GpioLine_sendTrain() - send the amplifier's mode select on a claimed line
 * @handle: the claim of the amplifier's control line, an output
 * @count: the number of pulses: 0 only drives the line low, counts above 4
 *	send 4
 *
 * What QkGpioApi_writeAudioAmplifier() exports; its description there
 * says what the train is and when it is refused.
 *
 * Return: 0 on success, -1 on any refusal, logged.
 */
int GpioLine_sendTrain(u32 handle, u32 count)
{
	struct GpioRequestNode *node;
	struct GpioLineUse use;
	unsigned int line;
	int res = -1;

	might_sleep();

	node = GpioLine_get(handle, "QkGpioApi_write", true);
	if (!node)
		return -1;

	/*
	 * The checks come once the line is ours: a train that waited
	 * behind another may find its claim cancelled or its line made an
	 * input meanwhile. A controller that may sleep is refused here too,
	 * where the direction is checked.
	 */
	line = GpioLine_index(node);
	if (wait_on_bit_lock(GpioLine_trains, line, TASK_KILLABLE)) {
		printk(KERN_DEFAULT "at QkGpioApi_write(), Killed while the line was busy: GPIO%d_%d <WARNING>!\n",
		       node->claim.req.group, node->claim.req.num);
		goto out_put;
	}
	if (GpioRequestMgr_isEnded(node)) {
		GpioLine_notOccupied(handle, "QkGpioApi_write", true);
		goto out_unlock;
	}
	if (node->canSleep) {
		printk(KERN_DEFAULT "at QkGpioApi_write(), Line can sleep: GPIO%d_%d <WARNING>!\n",
		       node->claim.req.group, node->claim.req.num);
		goto out_unlock;
	}
	GpioLine_run(node, GpioLine_queryDirection, &use);
	if (!GpioLine_isOutput(&use))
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
