/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: the size of a structure with a flexible array. */
#ifndef QKSIM_LINUX_OVERFLOW_H
#define QKSIM_LINUX_OVERFLOW_H

#include <linux/stddef.h>

#define struct_size(p, member, count) \
	(sizeof(*(p)) + sizeof(*(p)->member) * (count))

#endif /* QKSIM_LINUX_OVERFLOW_H */
