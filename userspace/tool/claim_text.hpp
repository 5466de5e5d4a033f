// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "json.hpp"
#include "qkgpio/claim_info.hpp"

namespace qkgpio::tool {

// The claims listing as a table with a header, one claim a row; owner and
// process names in the listing's own \xHH escaping. "no claims" when empty.
std::string claimTable(const std::vector<ClaimInfo> &claims);

// One claim as a JSON object, the fields of the listing and the pin's
// group, number and global line.
JsonObject claimObject(const ClaimInfo &claim);
// The listing as a JSON array, one object a line.
std::string claimsJson(const std::vector<ClaimInfo> &claims);

} // namespace qkgpio::tool
