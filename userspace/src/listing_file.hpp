// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace qkgpio::detail {

// The whole text of the file at path, read from its start to its end
// through one open file. Throws std::system_error carrying errno.
std::string readWholeFile(const std::string &path);

} // namespace qkgpio::detail
