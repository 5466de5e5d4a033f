// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "qkgpio/error.hpp"

namespace qkgpio::detail {

// Throws Refused when the module answered EPERM, else Error.
[[noreturn]] void throwRefusal(Errc code, int errnoValue,
			       std::string explanation,
			       std::optional<ClaimInfo> claim = std::nullopt);

} // namespace qkgpio::detail
