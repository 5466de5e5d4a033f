/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host stand-in: spinlocks. Taking one owns the simulated processor (one
 * mutex for all host threads), so code under it is excluded from every
 * other simulated task as on the single-processor target.
 */
#ifndef QKSIM_LINUX_SPINLOCK_H
#define QKSIM_LINUX_SPINLOCK_H

#include <linux/atomic.h>
#include <linux/irqflags.h>
#include <linux/kernel.h>
#include <linux/lockdep.h>
#include <linux/spinlock_types.h>
#include <linux/typecheck.h>
#include <linux/types.h>

#ifdef __cplusplus
extern "C" {
#endif

unsigned long qksim_spin_lock_irqsave(spinlock_t *lock);
void qksim_spin_unlock_irqrestore(spinlock_t *lock, unsigned long flags);
void qksim_spin_lock(spinlock_t *lock);
void qksim_spin_unlock(spinlock_t *lock);
void qksim_spin_lock_irq(spinlock_t *lock);
void qksim_spin_unlock_irq(spinlock_t *lock);
unsigned long qksim_raw_spin_lock_irqsave(raw_spinlock_t *lock);
void qksim_raw_spin_unlock_irqrestore(raw_spinlock_t *lock,
				      unsigned long flags);

#ifdef __cplusplus
}
#endif

#define spin_lock_init(lock) \
	do { \
		(lock)->owner = 0; \
		(lock)->name = #lock; \
	} while (0)

#define spin_lock_irqsave(lock, flags) \
	do { \
		typecheck(unsigned long, flags); \
		(flags) = qksim_spin_lock_irqsave(lock); \
	} while (0)
#define spin_unlock_irqrestore(lock, flags) \
	do { \
		typecheck(unsigned long, flags); \
		qksim_spin_unlock_irqrestore(lock, flags); \
	} while (0)

/* Leaves interrupts as they are. */
#define spin_lock(lock)		qksim_spin_lock(lock)
#define spin_unlock(lock)	qksim_spin_unlock(lock)

/* Only where interrupts are not masked: the unlock unmasks them. */
#define spin_lock_irq(lock)	qksim_spin_lock_irq(lock)
#define spin_unlock_irq(lock)	qksim_spin_unlock_irq(lock)

#define raw_spin_lock_irqsave(lock, flags) \
	do { \
		typecheck(unsigned long, flags); \
		(flags) = qksim_raw_spin_lock_irqsave(lock); \
	} while (0)
#define raw_spin_unlock_irqrestore(lock, flags) \
	do { \
		typecheck(unsigned long, flags); \
		qksim_raw_spin_unlock_irqrestore(lock, flags); \
	} while (0)

#endif /* QKSIM_LINUX_SPINLOCK_H */
