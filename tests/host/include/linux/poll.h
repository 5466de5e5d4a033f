/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: poll's event bits. */
#ifndef QKSIM_LINUX_POLL_H
#define QKSIM_LINUX_POLL_H

#define EPOLLIN		0x00000001
#define EPOLLRDNORM	0x00000040

#endif /* QKSIM_LINUX_POLL_H */
