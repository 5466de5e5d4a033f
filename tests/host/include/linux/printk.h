/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: printk. The simulated kernel keeps the raw text of every
 * call, level prefixes included, so a line at the wrong level or without
 * its line end shows in the tests.
 */
#ifndef QKSIM_LINUX_PRINTK_H
#define QKSIM_LINUX_PRINTK_H

#include <linux/compiler.h>

#define KERN_SOH	"\001"
#define KERN_SOH_ASCII	'\001'
#define KERN_EMERG	KERN_SOH "0"
#define KERN_ALERT	KERN_SOH "1"
#define KERN_CRIT	KERN_SOH "2"
#define KERN_ERR	KERN_SOH "3"
#define KERN_WARNING	KERN_SOH "4"
#define KERN_NOTICE	KERN_SOH "5"
#define KERN_INFO	KERN_SOH "6"
#define KERN_DEBUG	KERN_SOH "7"
#define KERN_DEFAULT	""
#define KERN_CONT	KERN_SOH "c"

#ifdef __cplusplus
extern "C" {
#endif

int printk(const char *fmt, ...) __printf(1, 2);

#ifdef __cplusplus
}
#endif

#endif /* QKSIM_LINUX_PRINTK_H */
