// SPDX-License-Identifier: MIT
#include "claim_fields.hpp"

#include <stdexcept>

#include "qkgpio/base/hex_bytes.hpp"
#include "qkgpio/base/number.hpp"

namespace qkgpio::detail {

// Turns the nine field texts into a ClaimInfo, all or nothing. Numbers and escaped bytes are
// parsed first, then the pin, whose exception becomes an empty result, so that callers have one
// kind of failure to handle.
std::optional<ClaimInfo> parseClaimFields(const ClaimFieldTexts &texts)
{
	using base::NumberForm;
	using base::parseNumber;

	const auto handle =
		parseNumber<std::uint32_t>(texts.handle, NumberForm::hexadecimal);
	const auto mask =
		parseNumber<std::uint32_t>(texts.mask, NumberForm::hexadecimal);
	const auto kind = parseNumber<int>(texts.kind);
	const auto tgid = parseNumber<int>(texts.tgid);
	const auto pid = parseNumber<int>(texts.pid);
	const auto owner = base::unescapeHexBytes(texts.owner);
	const auto process = base::unescapeHexBytes(texts.process);
	if (!handle || !mask || !kind || !tgid || !pid || !owner || !process)
		return std::nullopt;
	ClaimInfo claim;
	try {
		claim.pin = Pin::parse(texts.pin);
	} catch (const std::invalid_argument &) {
		return std::nullopt;
	}
	// Both names are built again from the parsed pin and must match the texts exactly, so another
	// spelling of the same pin is refused as well.
	if (claim.pin.lineName() != texts.pin ||
	    claim.pin.muxName() != texts.bankPin)
		return std::nullopt;
	claim.handle = *handle;
	claim.owner = *owner;
	claim.kind = *kind;
	claim.process = *process;
	claim.tgid = *tgid;
	claim.pid = *pid;
	claim.mask = *mask;
	return claim;
}

} // namespace qkgpio::detail
