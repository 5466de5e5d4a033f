// SPDX-License-Identifier: GPL-2.0
/*
 * One escaping of caller text, for the log and the claims listing alike.
 * Owner and task names are chosen by callers: written as they are, a name
 * could end a log line and forge the next one, drive a terminal, or pass
 * for another name. Bytes from ' ' to '~' stay as they are, except the
 * backslash; it and every other byte are written \xHH, so the text reads
 * back unambiguously and shows only ASCII.
 */
#include <linux/kernel.h>
#include "gpio_text.h"

/**
 * GpioText_escape() - write caller text escaped
 * @out: room for GPIO_TEXT_ESCAPED_SIZE(@len) bytes
 * @src: the text; it ends at its first NUL or after @len bytes
 * @len: the most bytes of @src to read
 * @flags: GPIO_TEXT_ESCAPE_SPACE to write the blank as \x20 as well
 *
 * Return: @out, zero-terminated.
 */
char *GpioText_escape(char *out, const char *src, size_t len,
		      unsigned int flags)
{
	unsigned char lowest = flags & GPIO_TEXT_ESCAPE_SPACE ? '!' : ' ';
	char *pos = out;
	size_t i;

	for (i = 0; i < len && src[i]; i++) {
		unsigned char c = src[i];

		if (c >= lowest && c <= '~' && c != '\\') {
			*pos++ = c;
			continue;
		}
		*pos++ = '\\';
		*pos++ = 'x';
		*pos++ = hex_asc_hi(c);
		*pos++ = hex_asc_lo(c);
	}
	*pos = '\0';
	return out;
}
