/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: delays. They advance the simulated clock and are recorded;
 * the sleeping ones fail the test when called with interrupts masked.
 */
#ifndef QKSIM_LINUX_DELAY_H
#define QKSIM_LINUX_DELAY_H

#ifdef __cplusplus
extern "C" {
#endif

void udelay(unsigned long usecs);
void usleep_range(unsigned long min, unsigned long max);

#ifdef __cplusplus
}
#endif

#endif /* QKSIM_LINUX_DELAY_H */
