/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: string formatting, served by the C library. */
#ifndef QKSIM_LINUX_SPRINTF_H
#define QKSIM_LINUX_SPRINTF_H

#include <linux/compiler.h>
#include <linux/types.h>
#include <stdarg.h>

#ifdef __cplusplus
#include <stdio.h>
extern "C" {
#else
int sprintf(char *buf, const char *fmt, ...) __printf(2, 3);
int snprintf(char *buf, size_t size, const char *fmt, ...) __printf(3, 4);
int vsnprintf(char *buf, size_t size, const char *fmt, va_list args)
	__printf(3, 0);
#endif

/* Unlike snprintf, these return the length written, not the length wanted. */
int scnprintf(char *buf, size_t size, const char *fmt, ...) __printf(3, 4);
int vscnprintf(char *buf, size_t size, const char *fmt, va_list args)
	__printf(3, 0);

#ifdef __cplusplus
}
#endif

#endif /* QKSIM_LINUX_SPRINTF_H */
