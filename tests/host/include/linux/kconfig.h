/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: IS_ENABLED() of the kernel's configuration, which the
 * host build leaves empty: no option is set, as on the board's target.
 */
#ifndef QKSIM_LINUX_KCONFIG_H
#define QKSIM_LINUX_KCONFIG_H

#define QKSIM_ARG_PLACEHOLDER_1		0,
#define qksim_take_second_arg(ignored, val, ...)	val
#define qksim_is_defined(x)		qksim_is_defined_(x)
#define qksim_is_defined_(val)	qksim_is_defined__(QKSIM_ARG_PLACEHOLDER_##val)
#define qksim_is_defined__(arg1_or_junk) \
	qksim_take_second_arg(arg1_or_junk 1, 0)

#define IS_ENABLED(option)		qksim_is_defined(option)

#endif /* QKSIM_LINUX_KCONFIG_H */
