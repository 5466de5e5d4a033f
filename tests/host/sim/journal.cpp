// SPDX-License-Identifier: GPL-2.0
#include "journal.h"

#include <utility>

namespace qksim {

// Keeps an ordered log of the kernel services called and gives each service a printable name.
// record() stamps the caller's context with its place in the log and hands it back, so other
// records can carry the same number. A mutex guards the entries, and readers get a copy.
std::string_view serviceName(Service service)
{
	switch (service) {
	case Service::printk: return "printk";
	case Service::kmalloc: return "kmalloc";
	case Service::kfree: return "kfree";
	case Service::gpio_request: return "gpio_request";
	case Service::gpio_free: return "gpio_free";
	case Service::gpio_to_desc: return "gpio_to_desc";
	case Service::gpiod_get_raw_value: return "gpiod_get_raw_value";
	case Service::gpiod_set_raw_value: return "gpiod_set_raw_value";
	case Service::gpiod_get_raw_value_cansleep:
		return "gpiod_get_raw_value_cansleep";
	case Service::gpiod_set_raw_value_cansleep:
		return "gpiod_set_raw_value_cansleep";
	case Service::gpiod_direction_input: return "gpiod_direction_input";
	case Service::gpiod_direction_output_raw:
		return "gpiod_direction_output_raw";
	case Service::gpiod_get_direction: return "gpiod_get_direction";
	case Service::gpiod_set_config: return "gpiod_set_config";
	case Service::request_irq: return "request_irq";
	case Service::free_irq: return "free_irq";
	case Service::usleep_range: return "usleep_range";
	case Service::udelay: return "udelay";
	case Service::copy_from_user: return "copy_from_user";
	case Service::copy_to_user: return "copy_to_user";
	case Service::demux_request: return "QkDemuxApi_request";
	case Service::demux_cancel: return "QkDemuxApi_cancelRequest";
	case Service::irq_mask: return "irq_mask";
	case Service::irq_unmask: return "irq_unmask";
	case Service::spin_lock: return "spin_lock";
	case Service::spin_unlock: return "spin_unlock";
	case Service::might_sleep: return "might_sleep";
	case Service::wake_up: return "wake_up";
	case Service::trace: return "trace";
	}
	// Reached only by a value outside the enumeration. The switch has no default, so a compiler
	// can warn when a new service lacks a name.
	return "?";
}

CallContext Journal::record(Service service, std::string detail,
			    CallContext context)
{
	std::lock_guard lock(mutex_);
	// The size is read and the entry added under one lock, so the number equals the entry's index:
	// the first call gets 0, the third 2. After reset() numbering starts at 0 again.
	context.seq = entries_.size();
	entries_.push_back({ service, std::move(detail), context });
	return context;
}

std::vector<JournalEntry> Journal::entries() const
{
	std::lock_guard lock(mutex_);
	return entries_;
}

void Journal::reset()
{
	std::lock_guard lock(mutex_);
	entries_.clear();
}

} // namespace qksim
