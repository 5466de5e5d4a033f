/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: jiffies, which follow the simulated clock. */
#ifndef QKSIM_LINUX_JIFFIES_H
#define QKSIM_LINUX_JIFFIES_H

#define HZ	100

#ifdef __cplusplus
extern "C" {
#endif

unsigned long qksim_jiffies(void);

#ifdef __cplusplus
}
#endif

#define jiffies	qksim_jiffies()

static inline unsigned long usecs_to_jiffies(unsigned int us)
{
	return (us + 1000000 / HZ - 1) / (1000000 / HZ);
}

#define time_after(a, b)	((long)((b) - (a)) < 0)
#define time_before(a, b)	time_after(b, a)
#define time_after_eq(a, b)	((long)((a) - (b)) >= 0)

#endif /* QKSIM_LINUX_JIFFIES_H */
