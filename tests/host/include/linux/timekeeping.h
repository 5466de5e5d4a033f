/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: the wall clock, which the simulated clock drives. */
#ifndef QKSIM_LINUX_TIMEKEEPING_H
#define QKSIM_LINUX_TIMEKEEPING_H

#include <linux/types.h>

#ifdef __cplusplus
extern "C" {
#endif
u64 ktime_get_real_ns(void);
u64 ktime_get_ns(void);
#ifdef __cplusplus
}
#endif

#endif /* QKSIM_LINUX_TIMEKEEPING_H */
