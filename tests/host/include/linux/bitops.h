/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: bitmaps. */
#ifndef QKSIM_LINUX_BITOPS_H
#define QKSIM_LINUX_BITOPS_H

#include <linux/types.h>

/* Sizes bitmaps in whole longs, rounding up: with 64-bit longs, 65 bits take (65 + 63) / 64 = 2. */
#define BITS_PER_LONG		(8 * (int)sizeof(long))
#define BITS_TO_LONGS(nr)	(((nr) + BITS_PER_LONG - 1) / BITS_PER_LONG)
#define DECLARE_BITMAP(name, bits)	unsigned long name[BITS_TO_LONGS(bits)]

#endif /* QKSIM_LINUX_BITOPS_H */
