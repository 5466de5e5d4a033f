// SPDX-License-Identifier: GPL-2.0
#include "kernel_log.h"

#include <utility>

namespace qksim {

// Keeps log entries in the order they arrive, with one mutex around every access. Readers get
// copies, so they can walk a result while other threads append or clear.
void KernelLog::append(LogEntry entry)
{
	std::lock_guard lock(mutex_);
	entries_.push_back(std::move(entry));
}

std::vector<LogEntry> KernelLog::entries() const
{
	std::lock_guard lock(mutex_);
	return entries_;
}

std::vector<std::string> KernelLog::lines() const
{
	std::lock_guard lock(mutex_);
	std::vector<std::string> lines;

	lines.reserve(entries_.size());
	for (const auto &entry : entries_)
		lines.push_back(entry.text);
	return lines;
}

void KernelLog::clear()
{
	std::lock_guard lock(mutex_);
	entries_.clear();
}

} // namespace qksim
