// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "qkgpio/export.hpp"
#include "qkgpio/pin.hpp"

namespace qkgpio {

// One claim as the module's claims listing shows it.
struct ClaimInfo {
	std::uint32_t handle = 0;
	Pin pin;
	std::string owner;
	// The caller kind: 0 made through the device, 1 by a one-shot setter,
	// other values by other kernel callers.
	int kind = 0;
	// The task that made the claim.
	std::string process;
	int tgid = 0;
	int pid = 0;
	std::uint32_t mask = 0;
	// Cancelled while an operation still holds it: no longer usable, and
	// its line is not given back yet.
	bool ended = false;

	// Field by field.
	QKGPIO_API friend bool operator==(const ClaimInfo &, const ClaimInfo &);
	friend bool operator!=(const ClaimInfo &a, const ClaimInfo &b)
	{
		return !(a == b);
	}
};

// The module's claims listing, readable by anyone.
inline constexpr std::string_view claimsListingPath =
	"/proc/driver/qk_gpio/claims";

// Told of each line of the claims listing or the events file that a
// reader skipped because it does not parse: a message that begins
// "skipped: " and quotes the line, control bytes as \xHH.
using OnSkippedLine = std::function<void(const std::string &message)>;

// Parses the text of the claims listing: one line per claim, newest first,
// of key=value fields
//   handle=0x1 pin=GPIO3_13 bank_pin=GPIO3_B5 owner=audio kind=0
//   process=qkgpio tgid=71 pid=71 mask=0x0 ended=0
// where owner and process write bytes outside 0x21..0x7E, and the
// backslash, as \xHH. key=value fields after ended, which a later module
// may add, are ignored. A line that does not parse is skipped (and
// onSkipped told of it, when given); so is nothing else: a last line
// without its line end counts.
QKGPIO_API std::vector<ClaimInfo> parseClaimListing(std::string_view text);
QKGPIO_API std::vector<ClaimInfo>
parseClaimListing(std::string_view text, const OnSkippedLine &onSkipped);

// Reads the claims listing at path and parses it, as parseClaimListing()
// does. Needs no access to the device: the listing is readable by anyone.
// The module takes the listing for an open file at its first read, so the
// claims are those of one moment, whatever changes meanwhile. Throws
// std::system_error carrying errno when the file cannot be read.
QKGPIO_API std::vector<ClaimInfo>
readClaimListing(const std::string &path = std::string(claimsListingPath));
QKGPIO_API std::vector<ClaimInfo>
readClaimListing(const std::string &path, const OnSkippedLine &onSkipped);

// A byte string with every byte outside 0x21..0x7E, and the backslash,
// written as \xHH: the listing's own escaping, safe to show on a terminal.
QKGPIO_API std::string escapeBytes(std::string_view bytes);

} // namespace qkgpio
