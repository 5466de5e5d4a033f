// SPDX-License-Identifier: GPL-2.0
#pragma once

#include "call_context.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qksim {

enum class Service {
	printk,
	kmalloc,
	kfree,
	gpio_request,
	gpio_free,
	gpio_to_desc,
	gpiod_get_raw_value,
	gpiod_set_raw_value,
	gpiod_get_raw_value_cansleep,
	gpiod_set_raw_value_cansleep,
	gpiod_direction_input,
	gpiod_direction_output_raw,
	gpiod_get_direction,
	gpiod_set_config,
	request_irq,
	free_irq,
	usleep_range,
	udelay,
	copy_from_user,
	copy_to_user,
	demux_request,
	demux_cancel,
	irq_mask,
	irq_unmask,
	spin_lock,
	spin_unlock,
	might_sleep,
	wake_up,
	trace,
};

std::string_view serviceName(Service service);

struct JournalEntry {
	Service service;
	std::string detail;
	CallContext context;
};

/* Every kernel service called, in order; the index is the sequence number. */
class Journal {
public:
	/* Stamps @context with the next sequence number and records it. */
	CallContext record(Service service, std::string detail,
			   CallContext context);
	std::vector<JournalEntry> entries() const;
	void reset();

private:
	mutable std::mutex mutex_;
	std::vector<JournalEntry> entries_;
};

} // namespace qksim
