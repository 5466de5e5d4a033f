/* SPDX-License-Identifier: GPL-2.0 */
/* Host stand-in: the spinlock types. */
#ifndef QKSIM_LINUX_SPINLOCK_TYPES_H
#define QKSIM_LINUX_SPINLOCK_TYPES_H

/**
 * struct spinlock - a lock of the simulated single processor
 * @owner: token of the host thread that holds it, 0 when free; written by
 *	the simulated kernel only, with the processor owned
 * @name: the lock's name in violation reports
 */
typedef struct spinlock {
	unsigned long owner;
	const char *name;
} spinlock_t;

#define __SPIN_LOCK_UNLOCKED(lockname)	{ 0, #lockname }
#define DEFINE_SPINLOCK(x)	spinlock_t x = __SPIN_LOCK_UNLOCKED(x)

/*
 * struct raw_spinlock - a lock that spins on PREEMPT_RT too, where a
 * spinlock_t sleeps: nothing that sleeps there may run under it, a
 * spinlock_t and a wake-up included
 */
typedef struct raw_spinlock {
	unsigned long owner;
	const char *name;
} raw_spinlock_t;

#define __RAW_SPIN_LOCK_UNLOCKED(lockname)	{ 0, #lockname }
#define DEFINE_RAW_SPINLOCK(x)	raw_spinlock_t x = __RAW_SPIN_LOCK_UNLOCKED(x)

#endif /* QKSIM_LINUX_SPINLOCK_TYPES_H */
