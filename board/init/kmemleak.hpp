// SPDX-License-Identifier: MIT
#pragma once

namespace board::init {

class KernelLog;

// Asks kmemleak for the leaks it finds and logs its report between the lines
// "qkboard: kmemleak report begin" and "qkboard: kmemleak report end".
// Throws std::system_error when kmemleak is not there.
void reportKmemleak(const KernelLog &log);

} // namespace board::init
