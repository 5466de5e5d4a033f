// SPDX-License-Identifier: GPL-2.0
#include "cpu.h"

#include "kernel_sim.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qksim {

// Models one processor that host threads compete for. Masking interrupts or taking a spinlock goes
// through own(), which locks processor_ at the first level and only counts deeper ones, and
// disown() unlocks it at the last. The token, the address of a thread-local, is never 0, so an
// owner of 0 means free. Misuse is added to the violations instead of blocking the run.
unsigned long Cpu::callerToken()
{
	static thread_local char token;

	return reinterpret_cast<unsigned long>(&token);
}

bool Cpu::ownedByCaller() const
{
	return owner_.load() == callerToken();
}

bool Cpu::irqsMasked() const
{
	// The ownership test comes first because masked_ may be read only by the owner; another task
	// sees false without touching it.
	return ownedByCaller() && masked_;
}

bool Cpu::lockHeld() const
{
	return ownedByCaller() && locksHeld_ > 0;
}

bool Cpu::atomicContext() const
{
	return ownedByCaller() && (masked_ || locksHeld_ > 0);
}

void Cpu::own()
{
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
	// At the last level nothing may still be masked or locked. The state is reset after reporting,
	// so the next owner does not inherit it.
	if (masked_ || locksHeld_ > 0) {
		sim().violations.add("interrupt state restored out of order: "
				     "the processor would stay masked");
		masked_ = false;
		locksHeld_ = 0;
	}
	// The owner is cleared before the unlock; done afterwards, it could erase the token of a task
	// that has just taken over.
	owner_.store(0);
	processor_.unlock();
}

void Cpu::setMasked(bool masked, const char *how)
{
	if (masked_ == masked)
		return;
	masked_ = masked;
	sim().note(masked ? Service::irq_mask : Service::irq_unmask, how);
}

unsigned long Cpu::localIrqSave(const char *how)
{
	own();
	// The old state makes nesting work. Two saves return 0 and then 1; restoring 1 keeps
	// interrupts masked at depth 1, and restoring 0 unmasks them and frees the processor.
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
	if (!flags && depth_ > 1)
		sim().violations.add("local_irq_restore() unmasks inside an "
				     "outer masked section");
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

void Cpu::take(spinlock_t *lock)
{
	// The caller already owns the processor, so a lock that still has an owner here is taken to be
	// the caller's own.
	if (lock->owner)
		sim().violations.add(std::string("spinlock ") + lock->name +
				     " taken again by its holder: deadlock");
	lock->owner = callerToken();
	locksHeld_++;
	sim().note(Service::spin_lock, lock->name);
}

void Cpu::drop(spinlock_t *lock)
{
	if (lock->owner != callerToken()) {
		sim().violations.add(std::string("spinlock ") + lock->name +
				     " released by a task that does not "
				     "hold it");
		return;
	}
	lock->owner = 0;
	locksHeld_--;
	sim().note(Service::spin_unlock, lock->name);
}

unsigned long Cpu::spinLockIrqSave(spinlock_t *lock)
{
	const unsigned long flags = localIrqSave("spin_lock_irqsave");

	take(lock);
	return flags;
}

void Cpu::spinUnlockIrqRestore(spinlock_t *lock, unsigned long flags)
{
	if (!ownedByCaller()) {
		sim().violations.add(std::string("spinlock ") + lock->name +
				     " released by a task that does not "
				     "hold it");
		return;
	}
	drop(lock);
	localIrqRestore(flags, "spin_unlock_irqrestore");
}

void Cpu::spinLock(spinlock_t *lock)
{
	own();
	take(lock);
}

void Cpu::spinUnlock(spinlock_t *lock)
{
	if (!ownedByCaller()) {
		sim().violations.add(std::string("spinlock ") + lock->name +
				     " released by a task that does not "
				     "hold it");
		return;
	}
	drop(lock);
	disown();
}

void Cpu::assertHeld(const spinlock_t *lock, const char *file, int line)
{
	if (lock->owner != callerToken())
		sim().violations.add(std::string("lockdep_assert_held(") +
				     lock->name + ") failed at " + file + ":" +
				     std::to_string(line));
}

void Cpu::reset()
{
	const unsigned long owner = owner_.load();

	// A mutex must be unlocked by the thread that locked it, so another thread's ownership cannot
	// be undone from here and the run ends.
	if (owner && owner != callerToken()) {
		std::fputs("qksim: the simulated processor is still owned by "
			   "another thread\n", stderr);
		std::abort();
	}
	if (owner) {
		depth_ = 0;
		masked_ = false;
		locksHeld_ = 0;
		owner_.store(0);
		processor_.unlock();
	}
}

} // namespace qksim
