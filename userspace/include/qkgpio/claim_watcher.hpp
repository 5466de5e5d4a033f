#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "qkgpio/claim_event.hpp"
#include "qkgpio/device.hpp"
#include "qkgpio/export.hpp"

namespace qkgpio {

// Watches the module's claims as they change, by whoever changes them
// (processes and kernel callers alike): it waits in poll() on the claims
// listing, which the module wakes on every change, reads the listing and
// the registry's counters again, and compares them with what it read
// before. Changes made and undone between two reads show as missed.
// Move-only.
class ClaimWatcher {
public:
	// Watches the registry of device's module; reads the listing now, so
	// that the first wait() returns what changed after this.
	QKGPIO_API explicit ClaimWatcher(const Device &device);
	QKGPIO_API ~ClaimWatcher();
	QKGPIO_API ClaimWatcher(ClaimWatcher &&other) noexcept;
	QKGPIO_API ClaimWatcher &operator=(ClaimWatcher &&other) noexcept;
	ClaimWatcher(const ClaimWatcher &) = delete;
	ClaimWatcher &operator=(const ClaimWatcher &) = delete;

	// Waits up to timeout (a negative one: without end) for a change and
	// returns the changes since the last call; none when the timeout
	// passed, or a signal came, first. Throws std::system_error when the
	// listing cannot be read, std::runtime_error when it does not parse.
	QKGPIO_API ClaimChanges wait(std::chrono::milliseconds timeout);
	// The listing and counters as last read.
	QKGPIO_API const RegistrySnapshot &snapshot() const noexcept;

private:
	struct Files;
	RegistrySnapshot read() const;

	std::unique_ptr<Files> files_;
	RegistrySnapshot last_;
};

} // namespace qkgpio
