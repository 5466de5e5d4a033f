// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <string>

#include "qkgpio/claim_watcher.hpp"
#include "qkgpio/export.hpp"
#include "qkgpio/pin.hpp"

namespace qkgpio {

// Waits until no claim holds pin, as the module's events file tells it:
// the claims that stand when the wait starts, then each change. A pin is
// free once every claim of it was cancelled (and released, when an
// operation held it) or cleared. A claim that init forgot keeps its line
// requested until the module's teardown, so it still holds the pin.
// Returns true when the pin is
// free, at once when it was; false when timeout passed first (a negative
// one waits without end), or when a file that stands in for the events
// file ended with the pin still held. Needs no Device. Throws
// std::system_error carrying errno when the events file cannot be read.
QKGPIO_API bool waitUntilFree(
	Pin pin, std::chrono::milliseconds timeout,
	const std::string &eventsPath = std::string(ClaimWatcher::defaultPath));

} // namespace qkgpio
