// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "qkgpio/claim_info.hpp"

namespace qkgpio::detail {

// The values of a claim's fields as the listing and the events file write
// them, each the text after "key=".
struct ClaimFieldTexts {
	std::string_view handle;
	std::string_view pin;
	std::string_view bankPin;
	std::string_view owner;
	std::string_view kind;
	std::string_view process;
	std::string_view tgid;
	std::string_view pid;
	std::string_view mask;

	// Each key, in the listing's order, and the member its value goes to.
	static constexpr std::array<
		std::pair<std::string_view, std::string_view ClaimFieldTexts::*>, 9>
		keys{{
			{"handle", &ClaimFieldTexts::handle},
			{"pin", &ClaimFieldTexts::pin},
			{"bank_pin", &ClaimFieldTexts::bankPin},
			{"owner", &ClaimFieldTexts::owner},
			{"kind", &ClaimFieldTexts::kind},
			{"process", &ClaimFieldTexts::process},
			{"tgid", &ClaimFieldTexts::tgid},
			{"pid", &ClaimFieldTexts::pid},
			{"mask", &ClaimFieldTexts::mask},
		}};
};

// The claim those values give (ended false); nothing when one does not
// parse, or when pin and bank_pin name different pins.
std::optional<ClaimInfo> parseClaimFields(const ClaimFieldTexts &texts);

} // namespace qkgpio::detail
