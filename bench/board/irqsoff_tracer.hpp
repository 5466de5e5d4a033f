// SPDX-License-Identifier: MIT
#pragma once

namespace bench {

// The kernel's irqs-off tracer, on while this object lives: the longest
// stretch with interrupts masked, console writes left out.
class IrqsoffTracer {
public:
	// Whether the kernel has the tracer (Debian's kernels do not).
	static bool available();

	IrqsoffTracer();
	~IrqsoffTracer();
	IrqsoffTracer(const IrqsoffTracer &) = delete;
	IrqsoffTracer &operator=(const IrqsoffTracer &) = delete;

	void reset() const;
	// The longest stretch since the reset, in microseconds.
	double longestMicros() const;
};

} // namespace bench
