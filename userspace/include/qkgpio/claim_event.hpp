#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "qkgpio/claim_info.hpp"
#include "qkgpio/export.hpp"
#include "qkgpio/registry_counters.hpp"

namespace qkgpio {

// A change of one claim, as two listings in a row show it.
struct ClaimEvent {
	enum class Kind {
		claimed,   // a claim was made
		cancelled, // it was ended by cancel
		released,  // a cancelled claim was given back at its last hold
		cleared,   // the clear command dropped it
	};

	// When the listing that shows the change was read.
	std::chrono::system_clock::time_point time;
	Kind kind = Kind::claimed;
	// The claim as the listing showed it last: its handle, pin, owner,
	// caller kind and the process that made it.
	ClaimInfo claim;

	friend bool operator==(const ClaimEvent &, const ClaimEvent &) = default;
};

// "claimed", "cancelled", "released" or "cleared".
QKGPIO_API std::string_view toString(ClaimEvent::Kind kind) noexcept;

// One listing with the counters read around it.
struct RegistrySnapshot {
	std::vector<ClaimInfo> claims;
	// None when the module offers no counters.
	std::optional<RegistryCounters> counters;
	std::chrono::system_clock::time_point time;
};

// The changes between two snapshots.
struct ClaimChanges {
	// Oldest first, as far as the listings tell: claims that went, then
	// claims that came.
	std::vector<ClaimEvent> events;
	// Changes that the counters count and the listings do not show, such
	// as a claim made and cancelled between the two reads.
	std::uint64_t missed = 0;

	bool empty() const noexcept { return events.empty() && missed == 0; }
};

// What changed from before to after. Handles are never given twice, so a
// handle names one claim. A listed claim that went had been cancelled
// (released, when it was listed as ended), or cleared: the counters tell
// how many were cleared; a claim of a kernel caller is never cleared.
// Which of several claims of the device went by clear and which by
// cancel the counters cannot tell: clear is taken first, oldest first.
QKGPIO_API ClaimChanges compareSnapshots(const RegistrySnapshot &before,
					 const RegistrySnapshot &after);

} // namespace qkgpio
