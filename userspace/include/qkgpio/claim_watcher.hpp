// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qkgpio/claim_event.hpp"
#include "qkgpio/export.hpp"

namespace qkgpio {

// Watches the module's claims through its events file: the claims that
// stand when it is opened (present records, oldest first, then synced),
// then every change, whoever makes it (processes, kernel callers, the
// clear command), exactly as the module records them, from the moment it
// was opened. The module keeps the newest 512 changes for all watchers: one
// more than 512 behind gets a lost record for the oldest it read too late,
// then the rest. Needs no Device and no access to the device: the file is
// readable by anyone. Move-only.
class ClaimWatcher {
public:
	static constexpr std::string_view defaultPath =
		"/proc/driver/qk_gpio/events";

	// Opens the events file at path. Throws std::system_error carrying
	// errno when it cannot be opened.
	QKGPIO_API explicit ClaimWatcher(
		const std::string &path = std::string(defaultPath));
	QKGPIO_API ~ClaimWatcher();
	QKGPIO_API ClaimWatcher(ClaimWatcher &&other) noexcept;
	QKGPIO_API ClaimWatcher &operator=(ClaimWatcher &&other) noexcept;
	ClaimWatcher(const ClaimWatcher &) = delete;
	ClaimWatcher &operator=(const ClaimWatcher &) = delete;

	// Waits up to timeout (a negative one: without end) for a record,
	// then returns every record that has arrived, in order; none when
	// the timeout passed, a signal came first or the file has ended.
	// Records of events this library does not know are skipped, and so
	// are records that do not parse (see onSkippedLine()). Throws
	// std::system_error carrying errno when the file cannot be read.
	QKGPIO_API std::vector<ClaimEvent> wait(std::chrono::milliseconds timeout);
	// The records that have arrived, without waiting: wait(0ms).
	QKGPIO_API std::vector<ClaimEvent> read();

	// Has onSkipped told of each record that does not parse, as wait()
	// skips it (by default nobody is told).
	QKGPIO_API void onSkippedLine(OnSkippedLine onSkipped);

	// Whether the file has ended, so that no record will come: the
	// module's events file never ends, a file that stands in for it
	// (a regular file, a pipe) does. Its last line counts even without
	// its line end.
	QKGPIO_API bool ended() const noexcept;

	// Whether the synced record has been returned, so that every record
	// from now on is a change.
	QKGPIO_API bool synced() const noexcept;
	// The seq of the synced record once returned: the present records
	// show the claims as they stood after that change.
	QKGPIO_API std::optional<std::uint64_t> syncedSeq() const noexcept;

	// The open file, for a caller's own poll() or event loop: POLLIN
	// when a record waits, then read() takes it. -1 once moved from.
	QKGPIO_API int fd() const noexcept;

private:
	struct State;
	State &state() const;

	std::unique_ptr<State> state_;
};

} // namespace qkgpio
