/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: single bits and contiguous masks. */
#ifndef QKSIM_LINUX_BITS_H
#define QKSIM_LINUX_BITS_H

#define BIT(nr)		(1UL << (nr))
#define BIT_ULL(nr)	(1ULL << (nr))
/* Bits @l to @h, both included. */
#define GENMASK(h, l) \
	((~0UL << (l)) & (~0UL >> (8 * sizeof(unsigned long) - 1 - (h))))

#endif /* QKSIM_LINUX_BITS_H */
