// SPDX-License-Identifier: GPL-2.0
#pragma once

#include "call_context.h"

#include <mutex>
#include <string>
#include <vector>

namespace qksim {

/* One entry per printk call, with its raw text. */
struct LogEntry {
	std::string text;
	CallContext context;
};

class KernelLog {
public:
	void append(LogEntry entry);
	std::vector<LogEntry> entries() const;
	std::vector<std::string> lines() const;
	void clear();

private:
	mutable std::mutex mutex_;
	std::vector<LogEntry> entries_;
};

} // namespace qksim
