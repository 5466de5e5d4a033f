// SPDX-License-Identifier: GPL-2.0
/*
 * Fails to compile, on purpose: the header's assertion macro, given a
 * false condition, must stop the build in a language that has static
 * assertions.
 */
#include <qk_gpio.h>

QK_GPIO_STATIC_ASSERT(sizeof(struct GpioValueInfo) == 7,
		      "a false layout check stops the build");
