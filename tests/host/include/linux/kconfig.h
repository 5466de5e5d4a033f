/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: IS_ENABLED() of the kernel's configuration. The host
 * build sets only CONFIG_PREEMPTION (its threads preempt each other),
 * except in the host benchmark, which runs one thread and counts the
 * target's configuration, where no option is set.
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
