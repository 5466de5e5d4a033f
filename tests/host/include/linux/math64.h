/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: 64-bit division, which the host does natively. */
#ifndef QKSIM_LINUX_MATH64_H
#define QKSIM_LINUX_MATH64_H

#include <linux/types.h>

static inline u64 div_u64_rem(u64 dividend, u32 divisor, u32 *remainder)
{
	*remainder = dividend % divisor;
	return dividend / divisor;
}

#endif /* QKSIM_LINUX_MATH64_H */
