/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: the grab bag of <linux/kernel.h> that the module uses. */
#ifndef QKSIM_LINUX_KERNEL_H
#define QKSIM_LINUX_KERNEL_H

#include <linux/bug.h>
#include <linux/build_bug.h>
#include <linux/compiler.h>
#include <linux/container_of.h>
#include <linux/kconfig.h>
#include <linux/limits.h>
#include <linux/minmax.h>
#include <linux/printk.h>
#include <linux/sprintf.h>
#include <linux/stddef.h>
#include <linux/types.h>

#define ARRAY_SIZE(arr)	(sizeof(arr) / sizeof((arr)[0]))

#ifdef __cplusplus
extern "C" {
#endif

extern const char hex_asc[];
#define hex_asc_lo(x)	hex_asc[((x) & 0x0f)]
#define hex_asc_hi(x)	hex_asc[((x) & 0xf0) >> 4]

/* Fails the test when reached with interrupts masked or a spinlock held. */
void qksim_might_sleep(const char *file, int line);

#ifdef __cplusplus
}
#endif

#define might_sleep()	qksim_might_sleep(__FILE__, __LINE__)

#endif /* QKSIM_LINUX_KERNEL_H */
