// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qkgpio/edge_watch.hpp"
#include "qkgpio/error.hpp"

struct GpioWatchRequest;

namespace qkgpio::detail {

// The record of QK_GPIO_WATCH_EDGES for options on the claim of handle,
// its descriptor non-blocking. Throws std::invalid_argument for a queue
// size or a debounce period out of range.
GpioWatchRequest edgeWatchRequest(std::uint32_t handle,
				  const EdgeWatchOptions &options);

// What the module's errno says of a refused edge watch or bias change.
struct EdgeRefusal {
	Errc code;
	std::string explanation;
};

// The refusal that error (an errno of QK_GPIO_WATCH_EDGES or
// QK_GPIO_BIAS_SET on handle) stands for; nothing for an errno that the
// module never gives them, which is a failure of the system (ENOTTY from
// a file that is not the device). EBUSY refuses an output, or a debounce
// period other than the one the line is watched with: lineIsInput tells
// which (the line's direction, asked after the refusal).
std::optional<EdgeRefusal> edgeRefusal(unsigned long command,
				       std::uint32_t handle, int error,
				       bool lineIsInput = false);

} // namespace qkgpio::detail
