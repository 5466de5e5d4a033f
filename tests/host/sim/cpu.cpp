// SPDX-License-Identifier: GPL-2.0
#include "cpu.h"

#include "kernel_sim.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qksim {

// Models a single processor on which host threads act as tasks, and reports misuse of interrupt
// masking and spinlocks as violations. Masking or locking goes through own(), which holds one
// mutex until the matching disown() brings the nesting depth back to 0. The mask flag and lock
// counts belong to whichever thread owns the processor, so the state queries check ownership first
// and answer false for other threads. Most violations are recorded and the run continues; reset()
// aborts if another thread still owns the processor.
unsigned long Cpu::callerToken()
{
	// Each live thread has its own copy, so the address identifies the thread. It is never 0,
	// which leaves 0 free to mean no owner.
	static thread_local char token;

	return reinterpret_cast<unsigned long>(&token);
}

bool Cpu::ownedByCaller() const
{
	return owner_.load() == callerToken();
}

bool Cpu::irqsMasked() const
{
	return ownedByCaller() && masked_;
}

bool Cpu::lockHeld() const
{
	return ownedByCaller() && locksHeld_ > 0;
}

bool Cpu::rawLockHeld() const
{
	return ownedByCaller() && rawLocksHeld_ > 0;
}

bool Cpu::atomicContext() const
{
	return ownedByCaller() && (masked_ || locksHeld_ > 0);
}

void Cpu::own()
{
	// The mutex is not recursive, so a nested section only counts. A local_irq_save() followed by
	// spin_lock_irqsave() gives depth 2 with the mutex locked once.
	if (ownedByCaller()) {
		depth_++;
		return;
	}
	processor_.lock();
	owner_.store(callerToken());
	depth_ = 1;
}

void Cpu::disown()
{
	if (!ownedByCaller()) {
		sim().violations.add("interrupt state restored by a task that "
				     "did not save it");
		return;
	}
	if (--depth_ > 0)
		return;
	// At depth 0 nothing may remain masked or locked. Leftovers are reported and then cleared, so
	// the next owner does not inherit them.
	if (masked_ || locksHeld_ > 0) {
		sim().violations.add("interrupt state restored out of order: "
				     "the processor would stay masked");
		masked_ = false;
		locksHeld_ = 0;
		rawLocksHeld_ = 0;
	}
	// Cleared while the mutex is still held; after the unlock, this store could wipe out the token
	// of the next owner.
	owner_.store(0);
	processor_.unlock();
}

void Cpu::setMasked(bool masked, const char *how)
{
	// Only real changes are noted, so nested masking leaves one mask and one unmask in the record.
	if (masked_ == masked)
		return;
	masked_ = masked;
	sim().note(masked ? Service::irq_mask : Service::irq_unmask, how);
}

unsigned long Cpu::localIrqSave(const char *how)
{
	own();
	const bool wasMasked = masked_;
	setMasked(true, how);
	return wasMasked ? 1 : 0;
}

void Cpu::localIrqRestore(unsigned long flags, const char *how)
{
	if (!ownedByCaller()) {
		sim().violations.add("local_irq_restore() without "
				     "local_irq_save()");
		return;
	}
	// An outer save returns 0 and a save nested in it returns 1. Restoring the inner one with 1
	// keeps the mask; a 0 at depth 2 would open the outer section early.
	if (!flags && depth_ > 1)
		sim().violations.add("local_irq_restore() unmasks inside an "
				     "outer masked section");
	// The mask must change before disown(), which reports a mask still set at depth 0.
	setMasked(flags != 0, how);
	disown();
}

void Cpu::localIrqDisable()
{
	own();
	setMasked(true, "local_irq_disable");
}

void Cpu::localIrqEnable()
{
	if (!ownedByCaller() || !masked_) {
		sim().violations.add("local_irq_enable() without "
				     "local_irq_disable()");
		return;
	}
	setMasked(false, "local_irq_enable");
	disown();
}

/*
 * As lockdep: a lock class (a lock's name) taken in hard interrupt context
 * is never taken with interrupts on, or that interrupt deadlocks on it.
 */
void Cpu::checkClass(const char *name)
{
	const bool hardIrq = sim().irqs.inHardIrq();

	if (hardIrq)
		hardIrqClasses_.insert(name);
	else if (!masked_)
		irqsOnClasses_.insert(name);
	if (hardIrqClasses_.count(name) && irqsOnClasses_.count(name))
		sim().violations.add(std::string("lock class ") + name +
				     " taken in hard interrupt context and "
				     "with interrupts on");
}

template <typename Lock> void Cpu::take(Lock *lock, bool raw)
{
	// A holder also owns the processor, so other tasks are kept out by the mutex and the owner
	// found here is normally the caller itself. A real spinlock would spin forever.
	if (lock->owner)
		sim().violations.add(std::string("spinlock ") + lock->name +
				     " taken again by its holder: deadlock");
	if (!raw && rawLocksHeld_ > 0)
		sim().violations.add(std::string("spinlock_t ") + lock->name +
				     " taken under a raw spinlock: it sleeps "
				     "on PREEMPT_RT");
	checkClass(lock->name);
	lock->owner = callerToken();
	locksHeld_++;
	rawLocksHeld_ += raw;
	sim().note(Service::spin_lock, lock->name);
}

template <typename Lock> void Cpu::drop(Lock *lock, bool raw)
{
	if (lock->owner != callerToken()) {
		sim().violations.add(std::string("spinlock ") + lock->name +
				     " released by a task that does not "
				     "hold it");
		return;
	}
	lock->owner = 0;
	locksHeld_--;
	rawLocksHeld_ -= raw;
	sim().note(Service::spin_unlock, lock->name);
}

template <typename Lock>
unsigned long Cpu::lockIrqSave(Lock *lock, bool raw, const char *how)
{
	const unsigned long flags = localIrqSave(how);

	// Interrupts are masked by now, so checkClass() does not count this as a lock taken with
	// interrupts on.
	take(lock, raw);
	return flags;
}

template <typename Lock>
void Cpu::unlockIrqRestore(Lock *lock, bool raw, unsigned long flags,
			   const char *how)
{
	if (!ownedByCaller()) {
		sim().violations.add(std::string("spinlock ") + lock->name +
				     " released by a task that does not "
				     "hold it");
		return;
	}
	// The lock is dropped first, because disown() at depth 0 reports any lock still counted.
	drop(lock, raw);
	localIrqRestore(flags, how);
}

unsigned long Cpu::spinLockIrqSave(spinlock_t *lock)
{
	return lockIrqSave(lock, false, "spin_lock_irqsave");
}

void Cpu::spinUnlockIrqRestore(spinlock_t *lock, unsigned long flags)
{
	unlockIrqRestore(lock, false, flags, "spin_unlock_irqrestore");
}

unsigned long Cpu::rawSpinLockIrqSave(raw_spinlock_t *lock)
{
	return lockIrqSave(lock, true, "raw_spin_lock_irqsave");
}

void Cpu::rawSpinUnlockIrqRestore(raw_spinlock_t *lock, unsigned long flags)
{
	unlockIrqRestore(lock, true, flags, "raw_spin_unlock_irqrestore");
}

void Cpu::spinLock(spinlock_t *lock)
{
	own();
	take(lock, false);
}

void Cpu::spinUnlock(spinlock_t *lock)
{
	if (!ownedByCaller()) {
		sim().violations.add(std::string("spinlock ") + lock->name +
				     " released by a task that does not "
				     "hold it");
		return;
	}
	drop(lock, false);
	disown();
}

void Cpu::assertHeld(const spinlock_t *lock, const char *file, int line)
{
	assertHeldBy(lock, file, line);
}

void Cpu::assertHeld(const raw_spinlock_t *lock, const char *file, int line)
{
	assertHeldBy(lock, file, line);
}

template <typename Lock>
void Cpu::assertHeldBy(const Lock *lock, const char *file, int line)
{
	if (lock->owner != callerToken())
		sim().violations.add(std::string("lockdep_assert_held(") +
				     lock->name + ") failed at " + file + ":" +
				     std::to_string(line));
}

void Cpu::reset()
{
	const unsigned long owner = owner_.load();

	// A std::mutex may be unlocked only by the thread that locked it, so a processor owned
	// elsewhere cannot be recovered here.
	if (owner && owner != callerToken()) {
		std::fputs("qksim: the simulated processor is still owned by "
			   "another thread\n", stderr);
		std::abort();
	}
	if (owner) {
		depth_ = 0;
		masked_ = false;
		locksHeld_ = 0;
		rawLocksHeld_ = 0;
		owner_.store(0);
		processor_.unlock();
	}
}

} // namespace qksim
