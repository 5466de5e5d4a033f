// SPDX-License-Identifier: MIT
#pragma once

namespace board {

// What the booted board is, as its kernel and its controller report it.
// A case that cannot run on such a board skips with the reason below, so
// that each run is the whole of its binary and the board decides.

// The board's controller in its sleeping mode (booted with
// qkboard_gpio.sleeping=1, an I2C or SPI expander's behaviour), as its
// module parameter reads.
bool controllerSleeps();
inline constexpr const char *controllerSleepsReason =
	"the board's controller sleeps (qkboard_gpio.sleeping=1): QkGpio "
	"refuses the pulse train on its lines";

// A PREEMPT_RT kernel, as its version string names it: a spinlock_t is a
// sleeping lock there.
bool preemptRt();

// A kernel that board/kernel.sh built (its version line names
// qkgpio@board), with the board's debug options.
bool builtForTheBoard();

// The kernel's slab fault injection: failslab in debugfs and the
// per-thread /proc/thread-self/fail-nth. Debian's own kernel has neither;
// every kernel built for the board has both, so there a missing one fails
// the out-of-memory cases instead of skipping them.
bool slabFaultInjection();
inline constexpr const char *noSlabFaultInjectionReason =
	"this kernel has no slab fault injection (no failslab in debugfs, no "
	"/proc/thread-self/fail-nth)";

} // namespace board
