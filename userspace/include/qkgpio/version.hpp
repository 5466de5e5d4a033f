#pragma once

#include <string_view>

namespace qkgpio {

// The library's version, "MAJOR.MINOR.PATCH".
std::string_view version() noexcept;

} // namespace qkgpio
