/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: the enclosing record of an embedded member. */
#ifndef QKSIM_LINUX_CONTAINER_OF_H
#define QKSIM_LINUX_CONTAINER_OF_H

#include <linux/stddef.h>

#define container_of(ptr, type, member) \
	((type *)((char *)(ptr) - offsetof(type, member)))

#endif /* QKSIM_LINUX_CONTAINER_OF_H */
