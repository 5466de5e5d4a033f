// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace board {

// The number a kernel command line word "name=N" gives (the runner's
// --append), or fallback without one. Longer forms of the bounded runs are
// asked for this way.
unsigned long bootNumber(const std::string &name, unsigned long fallback);

} // namespace board
