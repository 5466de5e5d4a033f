// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "qkgpio/base/unique_fd.hpp"

namespace board::init {

using qkgpio::base::UniqueFd;

// The init's messages, as kernel log records: on the console each one is a
// whole line of its own, never split by the kernel's own messages.
class KernelLog {
public:
	// Writes to /dev/kmsg, or to stderr while that cannot be opened.
	KernelLog();

	// Logs "qkboard: <text>".
	void line(std::string_view text) const;

private:
	UniqueFd kmsg_;
};

} // namespace board::init
