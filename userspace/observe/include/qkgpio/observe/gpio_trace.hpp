// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "qkgpio/observe/gpio_event.hpp"

namespace qkgpio::observe {

// Records gpiolib's gpio_value and gpio_direction trace events in tracefs
// while it lives. The trace buffer is global: one recorder at a time.
class GpioTrace {
public:
	GpioTrace();
	~GpioTrace();
	GpioTrace(const GpioTrace &) = delete;
	GpioTrace &operator=(const GpioTrace &) = delete;

	// Empties the trace buffer.
	void clear() const;
	// Every event recorded since the last clear, oldest first.
	std::vector<GpioEvent> events() const;
	// The events of one global line only.
	std::vector<GpioEvent> events(std::uint32_t line) const;
};

} // namespace qkgpio::observe
