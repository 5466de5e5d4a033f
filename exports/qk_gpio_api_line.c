// SPDX-License-Identifier: GPL-2.0
/*
 * The exported operations on a claimed line: read, set and get the
 * direction, write, the refused group-wide calls, and the audio
 * amplifier's mode select, made in core/gpio_line.c.
 */
#include <linux/export.h>
#include <linux/printk.h>
#include "gpio_line.h"
#include "qk_gpio.h"

/**
 * QkGpioApi_read() - read the level of a claimed line
 * @handle: the claim's handle
 *
 * Does not sleep, unless the line's controller may sleep (one behind a
 * bus): then the claim is held and the read sleeps as the controller does.
 *
 * Return: 1 if the line reads high, 0 if low, 2 on failure.
 */
int QkGpioApi_read(u32 handle)
{
	return GpioLine_read(handle);
}
EXPORT_SYMBOL_GPL(QkGpioApi_read);

/**
 * QkGpioApi_setDirection() - make a claimed line an input or an output
 * @handle: the claim's handle
 * @dir: 0 for input, anything else for output
 * @level: the level an output drives (0 low, anything else high)
 *
 * Holds the claim. Sleeps only if the GPIO controller's direction
 * callbacks do (some take pinctrl's mutex, and a controller behind a bus
 * sleeps); the board's controller does not, unless it is told to.
 *
 * Return: 0 on success, -1 on failure.
 */
int QkGpioApi_setDirection(u32 handle, int dir, int level)
{
	return GpioLine_setDirection(handle, dir, level);
}
EXPORT_SYMBOL_GPL(QkGpioApi_setDirection);

/**
 * QkGpioApi_getDirection() - tell whether a claimed line is an output
 * @handle: the claim's handle
 *
 * Holds the claim. Sleeps only if the GPIO controller's get_direction
 * callback does.
 *
 * Return: 1 for an output, 0 for an input, 2 on failure.
 */
int QkGpioApi_getDirection(u32 handle)
{
	return GpioLine_getDirection(handle);
}
EXPORT_SYMBOL_GPL(QkGpioApi_getDirection);

/**
 * QkGpioApi_write() - drive a claimed output line
 * @handle: the claim's handle
 * @level: 0 for low, anything else for high
 *
 * The line's direction is checked first. Does not sleep, unless the line's
 * controller may sleep (one behind a bus): then the claim is held, and the
 * direction check and the write sleep as the controller does. On a
 * controller that does not, the direction is asked without a hold, where
 * nothing may sleep: its get_direction callback must not sleep either.
 *
 * Return: 0 on success, -1 on failure, also when the line is not an output.
 */
int QkGpioApi_write(u32 handle, int level)
{
	return GpioLine_write(handle, level);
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

/**
 * QkGpioApi_writeAudioAmplifier() - select the amplifier's mode
 * @handle: the claim of the amplifier's control line, an output
 * @count: the number of pulses: 0 only drives the line low, counts above 4
 *	send 4
 *
 * Sleeps for the low period, holding the claim throughout. A second train
 * on the same line waits until this one has ended; a fatal signal ends
 * that wait, with a line of its own. A train whose claim was cancelled while it waited drives
 * nothing, and so does one whose line was made an input while it waited.
 * A write or a direction change meanwhile is not held back. A line whose
 * controller may sleep (one behind a bus) is refused and left as it is:
 * such a controller sleeps to set each level, so pulses of 1 us, and
 * interrupts masked around them, are out of its reach. The
 * refusals are logged under the name of QkGpioApi_write(), whose checks
 * they are.
 *
 * Return: 0 on success, -1 if the claim is unknown or was cancelled, the
 * line's controller may sleep, the line is not an output, or the wait was
 * killed.
 */
int QkGpioApi_writeAudioAmplifier(u32 handle, u32 count)
{
	return GpioLine_sendTrain(handle, count);
}
EXPORT_SYMBOL_GPL(QkGpioApi_writeAudioAmplifier);
