// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "qkgpio/claim_info.hpp"
#include "qkgpio/export.hpp"

namespace qkgpio {

// One record of the module's events file, as ClaimWatcher reads it. An
// open events file first gives one `present` record per standing claim,
// oldest first, then one `synced` record; then each change of the claims,
// as it happens, whoever makes it (a process, a kernel caller, the clear
// command). seq counts the module's changes, without gaps: a present
// record has the seq of its claim's `claimed`, synced the seq of the last
// change that the present records include, and the first change after
// synced has its seq + 1.
struct ClaimEvent {
	enum class Kind {
		// A claim that stood when the file was opened.
		present,
		// The present records end here; changes follow.
		synced,
		// A claim was made (a request that joins a standing claim
		// makes none).
		claimed,
		// Cancel ended the claim. Unless held, its line and pin-mux
		// claim are given back already.
		cancelled,
		// A cancelled claim that an operation held was given back when
		// the last hold was dropped.
		released,
		// The clear command dropped the claim and gave back its line
		// and pin-mux claim.
		cleared,
		// The module's registry was emptied by QkGpioApi_init() while
		// the claim stood: it is gone from the listing, and its line
		// stays requested.
		forgotten,
		// The reader fell too far behind: the changes seq to
		// seq + count - 1, the oldest it had not read, are gone.
		// Nothing else ever is.
		lost,
	};

	std::uint64_t seq = 0;
	Kind kind = Kind::claimed;
	// Every kind but synced and lost: the claim, with the fields of the
	// listing. Its ended is what the listing shows after the change: true
	// for a held claim that cancel ended, whose released is still to
	// come (a present or cancelled record with held).
	ClaimInfo claim;
	// present and cancelled: an operation still held the claim when it
	// was cancelled, so a released record of its handle follows.
	bool held = false;
	// lost: how many records were dropped.
	std::uint64_t count = 0;
	// When the change happened, by the wall clock (CLOCK_REALTIME); for a
	// present record, when its claim was made. synced and lost carry no
	// time of their own: ClaimWatcher gives them the time it read them.
	std::chrono::system_clock::time_point time;

	// Whether the record names a claim: every kind but synced and lost.
	QKGPIO_API bool hasClaim() const noexcept;
	// Whether the claim's line and pin-mux claim were free when the
	// record was queued, so that the pin may be requested at once:
	// cancelled without held, released and cleared.
	QKGPIO_API bool freesLine() const noexcept;

	// Field by field.
	QKGPIO_API friend bool operator==(const ClaimEvent &,
					  const ClaimEvent &);
	friend bool operator!=(const ClaimEvent &a, const ClaimEvent &b)
	{
		return !(a == b);
	}
};

// "present", "synced", "claimed", "cancelled", "released", "cleared",
// "forgotten" or "lost": the names the events file uses.
QKGPIO_API std::string_view toString(ClaimEvent::Kind kind) noexcept;
// The kind of one of those names, in that letter case; nothing for any
// other text (an event this library does not know).
QKGPIO_API std::optional<ClaimEvent::Kind>
parseClaimEventKind(std::string_view name) noexcept;

// Parses one line of the events file, its line end optional:
//   seq=6 event=claimed handle=0x2 pin=GPIO2_7 bank_pin=GPIO2_A7 owner=led
//   kind=0 process=qkgpio tgid=80 pid=80 mask=0x0 held=0
//   time=1700000001.000000001
//   seq=5 event=synced
//   seq=10 event=lost count=4
// Keys it does not know are skipped, wherever they stand; an event it does
// not know gives nothing (later modules may add fields and events).
// Throws std::runtime_error when the line does not parse, quoting it with
// control bytes as \xHH.
QKGPIO_API std::optional<ClaimEvent> parseClaimEvent(std::string_view line);

} // namespace qkgpio
