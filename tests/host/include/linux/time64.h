/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: units of time. */
#ifndef QKSIM_LINUX_TIME64_H
#define QKSIM_LINUX_TIME64_H

#define NSEC_PER_SEC	1000000000L

#endif /* QKSIM_LINUX_TIME64_H */
