/* SPDX-License-Identifier: GPL-2.0 */
/* Caller text, escaped for the log and the claims listing. */
#ifndef QK_GPIO_TEXT_H
#define QK_GPIO_TEXT_H

#include <linux/types.h>

/* Room for @len bytes of text escaped: four bytes each and the NUL. */
#define GPIO_TEXT_ESCAPED_SIZE(len)	(4 * (len) + 1)

/* Escape the blank too, so that a value never holds one. */
#define GPIO_TEXT_ESCAPE_SPACE	0x1

char *GpioText_escape(char *out, const char *src, size_t len,
		      unsigned int flags);

#endif /* QK_GPIO_TEXT_H */
