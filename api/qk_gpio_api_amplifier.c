// SPDX-License-Identifier: GPL-2.0
/*
 * The audio amplifier's mode select: after a low period of at least 2 ms,
 * the control line shows as many rising edges as the mode number (1 to 4)
 * and stays high.
 */
#include <linux/delay.h>
#include <linux/gpio.h>
#include <linux/gpio/consumer.h>
#include <linux/irqflags.h>
#include <linux/kernel.h>
#include "gpio_line.h"
#include "gpio_request_mgr.h"

#define QK_AMP_PULSES_MAX	4
#define QK_AMP_LOW_MIN_US	2000
#define QK_AMP_LOW_MAX_US	2500
#define QK_AMP_EDGE_US		1

static void GpioAmp_set(const struct GpioRequestNode *node, int level)
{
	gpiod_set_raw_value(GpioLine_desc(node), level);
}

/*
 * Two or more pulses of 1 us must not be stretched by an interrupt, or the
 * amplifier counts them wrong: they go out with local interrupts masked.
 * Nothing in here sleeps, allocates or logs.
 */
static void GpioAmp_sendPulses(const struct GpioRequestNode *node, u32 count)
{
	unsigned long flags;
	u32 i;

	local_irq_save(flags);
	udelay(QK_AMP_EDGE_US);
	for (i = 1; i < count; i++) {
		GpioAmp_set(node, 1);
		udelay(QK_AMP_EDGE_US);
		GpioAmp_set(node, 0);
		udelay(QK_AMP_EDGE_US);
	}
	GpioAmp_set(node, 1);
	local_irq_restore(flags);
}

/**
 * QkGpioApi_writeAudioAmplifier() - select the amplifier's mode
 * @handle: the claim of the amplifier's control line, an output
 * @count: the number of pulses: 0 only drives the line low, counts above 4
 *	send 4
 *
 * Sleeps for the low period, holding the claim throughout. The refusals
 * are logged under the name of QkGpioApi_write(), whose checks they are.
 *
 * Return: 0 on success, -1 if the claim is unknown or the line is not an
 * output.
 */
int QkGpioApi_writeAudioAmplifier(u32 handle, u32 count)
{
	struct GpioRequestNode *node;

	might_sleep();

	node = GpioLine_hold(handle, "QkGpioApi_write", true);
	if (!node)
		return -1;

	if (!GpioLine_isOutput(handle, node)) {
		GpioRequestMgr_release(node);
		return -1;
	}

	GpioAmp_set(node, 0);
	if (count) {
		usleep_range(QK_AMP_LOW_MIN_US, QK_AMP_LOW_MAX_US);
		count = min_t(u32, count, QK_AMP_PULSES_MAX);
		if (count == 1)
			GpioAmp_set(node, 1);
		else
			GpioAmp_sendPulses(node, count);
	}

	GpioRequestMgr_release(node);
	return 0;
}
