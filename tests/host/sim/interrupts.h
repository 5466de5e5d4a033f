// SPDX-License-Identifier: GPL-2.0
#pragma once

#include <linux/interrupt.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace qksim {

/* A requested interrupt, as request_threaded_irq() was given it. */
struct IrqAction {
	irq_handler_t handler;
	irq_handler_t thread;
	unsigned long flags;
	std::string name;
	void *dev;
};

/*
 * The interrupts of the controller's lines: line N's is irqBase + N
 * unless a test took it away. Raising one runs its hard handler with
 * interrupts masked and then, if asked, its thread, or only the thread
 * when the controller's interrupts are nested (a controller that sleeps).
 * free_irq() waits for a handler that runs, as the kernel's does.
 */
class Interrupts {
public:
	static constexpr unsigned int irqBase = 200;

	/* gpiod_to_irq() of @line answers @error from now on. */
	void removeInterrupt(unsigned int line, int error);
	int toIrq(unsigned int line) const;

	int request(unsigned int irq, const IrqAction &action);
	void free(unsigned int irq, void *dev);
	std::optional<IrqAction> action(unsigned int irq) const;
	/* Delivers one edge on @line's interrupt; false if none is requested. */
	bool raise(unsigned int line, bool nested);

	bool inHardIrq() const;
	void reset();

private:
	mutable std::mutex mutex_;
	/* Held while a handler runs, and by free(). */
	std::mutex running_;
	std::map<unsigned int, IrqAction> actions_;
	std::map<unsigned int, int> missing_;
};

} // namespace qksim
