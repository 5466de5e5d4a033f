/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: the C library's string functions plus the kernel's own. */
#ifndef QKSIM_LINUX_STRING_H
#define QKSIM_LINUX_STRING_H

#include <linux/types.h>
#include <string.h>
#include <strings.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Return: the length copied, or -E2BIG when @src did not fit. */
ssize_t strscpy(char *dest, const char *src, size_t count);

#ifdef __cplusplus
}
#endif

#endif /* QKSIM_LINUX_STRING_H */
