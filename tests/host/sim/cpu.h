// SPDX-License-Identifier: GPL-2.0
#pragma once

#include <linux/spinlock_types.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>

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
	/* A raw spinlock: no spinlock_t may be taken under it. */
	unsigned long rawSpinLockIrqSave(raw_spinlock_t *lock);
	void rawSpinUnlockIrqRestore(raw_spinlock_t *lock,
				     unsigned long flags);
	void assertHeld(const raw_spinlock_t *lock, const char *file,
			int line);

	/* The state of the calling task. */
	bool irqsMasked() const;
	bool lockHeld() const;
	bool rawLockHeld() const;
	bool atomicContext() const;
	bool ownedByCaller() const;

	/* Gives the processor back if the calling task left it owned. */
	void reset();

private:
	static unsigned long callerToken();
	void own();
	void disown();
	void setMasked(bool masked, const char *how);
	void checkClass(const char *name);
	template <typename Lock> void take(Lock *lock, bool raw);
	template <typename Lock> void drop(Lock *lock, bool raw);
	template <typename Lock>
	unsigned long lockIrqSave(Lock *lock, bool raw, const char *how);
	template <typename Lock>
	void unlockIrqRestore(Lock *lock, bool raw, unsigned long flags,
			      const char *how);
	template <typename Lock>
	void assertHeldBy(const Lock *lock, const char *file, int line);

	std::mutex processor_;
	std::atomic<unsigned long> owner_{ 0 };
	/* Touched by the owning task only. */
	int depth_ = 0;
	bool masked_ = false;
	int locksHeld_ = 0;
	int rawLocksHeld_ = 0;
	/* The lock classes taken in hard interrupt context, and with
	 * interrupts on; under the processor. */
	std::set<std::string> hardIrqClasses_;
	std::set<std::string> irqsOnClasses_;
};

} // namespace qksim
