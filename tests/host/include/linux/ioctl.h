/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: the standard ioctl number encoding, from the system. */
#ifndef QKSIM_LINUX_IOCTL_H
#define QKSIM_LINUX_IOCTL_H

#include <asm-generic/ioctl.h>

#endif /* QKSIM_LINUX_IOCTL_H */
