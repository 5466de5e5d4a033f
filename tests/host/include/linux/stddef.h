/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: offsetof and friends; the system's UAPI part comes first. */
#ifndef QKSIM_LINUX_STDDEF_H
#define QKSIM_LINUX_STDDEF_H

#include_next <linux/stddef.h>
#include <stddef.h>

#define sizeof_field(TYPE, MEMBER) sizeof((((TYPE *)0)->MEMBER))
#define offsetofend(TYPE, MEMBER) \
	(offsetof(TYPE, MEMBER) + sizeof_field(TYPE, MEMBER))

#endif /* QKSIM_LINUX_STDDEF_H */
