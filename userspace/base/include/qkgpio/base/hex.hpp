// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace qkgpio::base {

// "0x1F": upper-case digits, as the module's log lines and its claims
// listing print handles and masks.
std::string hex(std::uint32_t value);

} // namespace qkgpio::base
