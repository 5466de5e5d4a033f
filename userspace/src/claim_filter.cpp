// SPDX-License-Identifier: MIT
#include "qkgpio/claim_filter.hpp"

#include <algorithm>

namespace qkgpio {
namespace {

// ASCII letters only, whatever the locale: the module's comparison.
char asciiLower(char c)
{
	return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameOwner(const std::string &a, const std::string &b)
{
	// The form with both end iterators also compares lengths, so an owner that is only the
	// beginning of the other does not match.
	return std::equal(a.begin(), a.end(), b.begin(), b.end(),
			  [](char x, char y) {
				  return asciiLower(x) == asciiLower(y);
			  });
}

} // namespace

bool ClaimFilter::matches(const ClaimInfo &claim) const
{
	// A criterion that is not set lets each claim pass; an empty filter therefore keeps the whole
	// list.
	return (!owner || sameOwner(*owner, claim.owner)) &&
	       (!pin || *pin == claim.pin);
}

std::vector<ClaimInfo> filterClaims(std::vector<ClaimInfo> claims,
				    const ClaimFilter &filter)
{
	std::erase_if(claims, [&](const ClaimInfo &claim) {
		return !filter.matches(claim);
	});
	return claims;
}

} // namespace qkgpio
