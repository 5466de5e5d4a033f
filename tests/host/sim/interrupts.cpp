// SPDX-License-Identifier: GPL-2.0
#include "interrupts.h"

#include "kernel_sim.h"

#include <cerrno>

namespace qksim {

namespace {

// Keeps the requested interrupts and delivers edges to them on the calling thread. raise() looks
// the action up, runs the hard handler with interrupts masked and this flag set, and then the
// thread function if the handler asks for it. The flag is per thread, so inHardIrq() answers for
// the caller alone. One mutex guards the tables, another is held for a whole delivery, and free()
// takes both in the same order as raise().
thread_local bool hardIrq = false;

} // namespace

void Interrupts::removeInterrupt(unsigned int line, int error)
{
	std::lock_guard lock(mutex_);
	missing_[line] = error;
}

int Interrupts::toIrq(unsigned int line) const
{
	std::lock_guard lock(mutex_);
	if (auto found = missing_.find(line); found != missing_.end())
		return found->second;
	return irqBase + line;
}

int Interrupts::request(unsigned int irq, const IrqAction &action)
{
	std::lock_guard lock(mutex_);

	if (!action.thread && !action.handler)
		return -EINVAL;
	if (!action.handler && !(action.flags & IRQF_ONESHOT))
		sim().violations.add("request_threaded_irq() without a hard "
				     "handler and without IRQF_ONESHOT");
	if (actions_.count(irq))
		return -EBUSY;
	actions_[irq] = action;
	return 0;
}

void Interrupts::free(unsigned int irq, void *dev)
{
	sim().mightSleep("free_irq()");
	// Blocks until a delivery in progress ends. A handler must therefore not free an interrupt or
	// raise one, as it would wait for itself.
	std::lock_guard running(running_);
	std::lock_guard lock(mutex_);
	auto found = actions_.find(irq);

	if (found == actions_.end() || found->second.dev != dev) {
		sim().violations.add("free_irq() of interrupt " +
				     std::to_string(irq) +
				     ", which is not requested with this dev");
		return;
	}
	actions_.erase(found);
}

std::optional<IrqAction> Interrupts::action(unsigned int irq) const
{
	std::lock_guard lock(mutex_);
	if (auto found = actions_.find(irq); found != actions_.end())
		return found->second;
	return std::nullopt;
}

bool Interrupts::raise(unsigned int line, bool nested)
{
	std::lock_guard running(running_);
	const unsigned int irq = irqBase + line;
	const auto found = action(irq);

	if (!found)
		return false;
	// Stays as it is when the hard handler is absent or skipped, so a nested interrupt goes
	// straight to its thread function.
	irqreturn_t res = IRQ_WAKE_THREAD;
	if (!nested && found->handler) {
		const unsigned long flags = sim().cpu.localIrqSave("hard irq");
		hardIrq = true;
		res = found->handler(irq, found->dev);
		hardIrq = false;
		sim().cpu.localIrqRestore(flags, "hard irq end");
	}
	if (res == IRQ_WAKE_THREAD) {
		if (!found->thread)
			sim().violations.add("IRQ_WAKE_THREAD without a thread");
		else
			found->thread(irq, found->dev);
	}
	return true;
}

bool Interrupts::inHardIrq() const
{
	return hardIrq;
}

void Interrupts::reset()
{
	std::lock_guard lock(mutex_);
	actions_.clear();
	missing_.clear();
}

} // namespace qksim
