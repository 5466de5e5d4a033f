#pragma once

#include <cstdint>
#include <string_view>

#include "qkgpio/export.hpp"

namespace qkgpio {

// The module's counters of registry changes since it was loaded, as
// /sys/class/misc/qk_gpio/generation shows them:
//   generation=G claimed=A cancelled=B released=C cleared=D
// Each change bumps one counter once: a claim made (a shared request that
// reuses a claim is no change), a claim ended by cancel, a cancelled claim
// given back at its last hold, a claim dropped by clear. G is their sum.
struct RegistryCounters {
	std::uint64_t generation = 0;
	std::uint64_t claimed = 0;
	std::uint64_t cancelled = 0;
	std::uint64_t released = 0;
	std::uint64_t cleared = 0;

	// Parses the attribute's line (its line end optional); fields of
	// other names are skipped. Throws std::runtime_error when one of the
	// five is missing or not a number.
	QKGPIO_API static RegistryCounters parse(std::string_view text);

	friend bool operator==(const RegistryCounters &,
			       const RegistryCounters &) = default;
};

} // namespace qkgpio
