// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qkgpio::observe {

// One gpiolib trace event: gpio_value (a level set or read) or
// gpio_direction (a direction change).
struct GpioEvent {
	enum class Kind { setValue, getValue, setInput, setOutput };

	std::int64_t timeUs = 0; // trace clock, microseconds
	bool irqsOff = false;    // local interrupts were masked
	Kind kind = Kind::setValue;
	std::uint32_t line = 0; // global line number
	int value = 0;          // the level, or the direction's error code
	std::string task;       // "comm-pid" of the task that caused it

	// Parses one line of /sys/kernel/tracing/trace; none for other lines.
	static std::optional<GpioEvent> parse(std::string_view traceLine);
};

} // namespace qkgpio::observe
