// SPDX-License-Identifier: GPL-2.0
#pragma once

#include "call_context.h"
#include "clock.h"
#include "cpu.h"
#include "demux_double.h"
#include "files.h"
#include "gpio_controller.h"
#include "heap.h"
#include "interrupts.h"
#include "journal.h"
#include "kernel_log.h"
#include "rcu.h"
#include "tasks.h"
#include "user_memory.h"
#include "violations.h"
#include "xarrays.h"

#include <string>
#include <string_view>

namespace qksim {

/*
 * The simulated kernel behind the stand-in headers: every kernel service
 * the module calls lands in one of these parts.
 */
class KernelSim {
public:
	Violations violations;
	Journal journal;
	Cpu cpu;
	Clock clock;
	Tasks tasks;
	KernelLog log;
	Heap heap;
	GpioController gpio;
	UserMemory user;
	DemuxDouble demux;
	Rcu rcu;
	Interrupts irqs;
	Files files;
	XArrays xarrays{rcu};

	/* Journals a call of @service made by the calling task. */
	CallContext note(Service service, std::string detail = {});
	/* Flags a call that may sleep made in atomic context. */
	void mightSleep(std::string_view what);
	/* Everything back to the state after boot. */
	void reset();
};

KernelSim &sim();

} // namespace qksim
