// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qkgpio/claim_info.hpp"
#include "qkgpio/export.hpp"
#include "qkgpio/pin.hpp"

namespace qkgpio {

// Which claims of the listing a caller asks for: those of one owner, of
// one pin, or both; an empty filter takes every claim. The owner compares
// as the module compares owner names, in any letter case.
struct ClaimFilter {
	std::optional<std::string> owner;
	std::optional<Pin> pin;

	QKGPIO_API bool matches(const ClaimInfo &claim) const;
};

// The claims that filter takes, in the listing's order (newest first).
QKGPIO_API std::vector<ClaimInfo> filterClaims(std::vector<ClaimInfo> claims,
					       const ClaimFilter &filter);

} // namespace qkgpio
