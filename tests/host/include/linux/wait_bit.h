/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: sleeping on a bit. Waiting may sleep, so it fails the test
 * in atomic context; a waiting host thread blocks until the bit is cleared.
 */
#ifndef QKSIM_LINUX_WAIT_BIT_H
#define QKSIM_LINUX_WAIT_BIT_H

#include <linux/bitops.h>
#include <linux/sched.h>

#ifdef __cplusplus
extern "C" {
#endif

int wait_on_bit_lock(unsigned long *word, int bit, unsigned int mode);
void clear_and_wake_up_bit(int bit, unsigned long *word);

#ifdef __cplusplus
}
#endif

#endif /* QKSIM_LINUX_WAIT_BIT_H */
