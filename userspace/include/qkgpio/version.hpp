// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "qkgpio/export.hpp"

namespace qkgpio {

// The library's version, "MAJOR.MINOR.PATCH".
QKGPIO_API std::string_view version() noexcept;

} // namespace qkgpio
