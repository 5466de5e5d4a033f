// SPDX-License-Identifier: MIT
#pragma once

namespace board::init {

// Mounts devtmpfs, proc, sysfs, debugfs and tracefs at their usual places.
// Throws std::system_error on failure.
void mountFilesystems();

// Keeps failslab's injected failures off the console, if failslab is there.
void quietFailslab();

} // namespace board::init
