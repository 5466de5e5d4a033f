#pragma once

#include <string>

namespace qkgpio::detail {

// The whole text of a sysfs file of the module, read from offset 0 of the
// open file fd (named path in errors). The module may refuse a read with
// EAGAIN while many readers overlap: the read then starts again from
// offset 0, a bounded number of times. Throws std::system_error carrying
// errno.
std::string readWholeFile(int fd, const std::string &path);

} // namespace qkgpio::detail
