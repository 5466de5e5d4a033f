#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qkgpio/claim_info.hpp"

namespace qkgpio::tool {

// bytes as a JSON string, quotes included: '"', '\' and the control bytes
// are escaped; UTF-8 passes as it is, and a byte that is not part of valid
// UTF-8 stands as the code point of its value (\u00XX).
std::string jsonString(std::string_view bytes);

// The claims listing as a table with a header, one claim a row; owner and
// process names in the listing's own \xHH escaping. "no claims" when empty.
std::string claimTable(const std::vector<ClaimInfo> &claims);

// One claim as a JSON object on one line.
std::string claimJson(const ClaimInfo &claim);
// The listing as a JSON array, one object a line.
std::string claimsJson(const std::vector<ClaimInfo> &claims);

} // namespace qkgpio::tool
