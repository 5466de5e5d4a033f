// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace board {

// Whole-file access to debugfs, sysfs and procfs; failures throw
// std::system_error with the errno of the call.
std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &text);

} // namespace board
