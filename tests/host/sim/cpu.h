// SPDX-License-Identifier: GPL-2.0
#pragma once

#include <linux/spinlock_types.h>

#include <atomic>
#include <mutex>

namespace qksim {

/*
 * The target's single processor. Host threads stand for tasks; masking
 * interrupts or taking a spinlock owns the processor (one mutex), so no
 * other task runs until the state is restored, as on a uniprocessor
 * kernel without preemption.
 */
class Cpu {
public:
	/* Returns the previous state to hand to localIrqRestore(). */
	unsigned long localIrqSave(const char *how = "local_irq_save");
	void localIrqRestore(unsigned long flags,
			     const char *how = "local_irq_restore");
	void localIrqDisable();
	void localIrqEnable();

	unsigned long spinLockIrqSave(spinlock_t *lock);
	void spinUnlockIrqRestore(spinlock_t *lock, unsigned long flags);
	void spinLock(spinlock_t *lock);
	void spinUnlock(spinlock_t *lock);
	void assertHeld(const spinlock_t *lock, const char *file, int line);

	/* The state of the calling task. */
	bool irqsMasked() const;
	bool lockHeld() const;
	bool atomicContext() const;
	bool ownedByCaller() const;

	/* Gives the processor back if the calling task left it owned. */
	void reset();

private:
	static unsigned long callerToken();
	void own();
	void disown();
	void setMasked(bool masked, const char *how);
	void take(spinlock_t *lock);
	void drop(spinlock_t *lock);

	std::mutex processor_;
	std::atomic<unsigned long> owner_{ 0 };
	/* Touched by the owning task only. */
	int depth_ = 0;
	bool masked_ = false;
	int locksHeld_ = 0;
};

} // namespace qksim
