// SPDX-License-Identifier: GPL-2.0
#include "kernel_sim.h"

#include <utility>

namespace qksim {

// Holds one simulator for the whole process, built on first use, and ties its parts together:
// note() stamps a call with the clock and CPU state before journaling it.
KernelSim &sim()
{
	static KernelSim kernel;

	return kernel;
}

CallContext KernelSim::note(Service service, std::string detail)
{
	CallContext context;

	context.timeNs = clock.nowNs();
	context.irqsMasked = cpu.irqsMasked();
	context.lockHeld = cpu.lockHeld();
	context.inRcu = rcu.inReadSection();
	return journal.record(service, std::move(detail), context);
}

void KernelSim::mightSleep(std::string_view what)
{
	// Checked apart from atomic context, so one call can add two violations.
	if (rcu.inReadSection())
		violations.add(std::string(what) + " may sleep but was called "
				"in an RCU read section");
	if (!cpu.atomicContext())
		return;
	violations.add(std::string(what) + " may sleep but was called " +
		       (cpu.lockHeld() ? "with a spinlock held" :
					 "with interrupts masked"));
}

void KernelSim::reset()
{
	cpu.reset();
	violations.take();
	journal.reset();
	clock.reset();
	tasks.reset();
	log.clear();
	heap.reset();
	gpio.reset();
	user.reset();
	demux.reset();
	xarrays.reset();
	irqs.reset();
	files.reset();
}

} // namespace qksim
