/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: the system's error numbers plus the kernel-internal ones. */
#ifndef QKSIM_LINUX_ERRNO_H
#define QKSIM_LINUX_ERRNO_H

#include_next <linux/errno.h>

#ifndef ERESTARTSYS
#define ERESTARTSYS	512
#endif
#ifndef EPROBE_DEFER
#define EPROBE_DEFER	517
#endif
#ifndef ENOTSUPP
#define ENOTSUPP	524
#endif

#endif /* QKSIM_LINUX_ERRNO_H */
