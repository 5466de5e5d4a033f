// SPDX-License-Identifier: GPL-2.0
/*
 * The user-space header as a C program in user space sees it: with the
 * system's user-space headers, without __KERNEL__. Building this file is
 * the check: the header's static assertions pin the record layouts and
 * command codes.
 */
#include <qk_gpio.h>

struct GpioRequestInfo qk_user_space_request;
struct GpioValueInfo qk_user_space_value;
const unsigned int qk_user_space_codes[] = {
	QK_GPIO_REQUEST, QK_GPIO_CANCEL_REQUEST, QK_GPIO_DIRECTION_GET,
	QK_GPIO_DIRECTION_SET, QK_GPIO_READ, QK_GPIO_WRITE,
	QK_GPIO_GROUP_READ, QK_GPIO_GROUP_WRITE, QK_GPIO_PRINT,
	QK_GPIO_CLEAR, QK_GPIO_WRITE_AUDIO_AMPLIFIER,
};
