// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "gpio_chip.hpp"
#include "qkgpio/base/unique_fd.hpp"
#include "qkgpio/qkgpio.hpp"

namespace bench {

// The edge events of one line, read one record per read(2): QkGpio's watch
// on a claim, or a line request of the GPIO character device with edge
// detection. Both edges, no debounce.
class EdgeStream {
public:
	struct Event {
		std::uint32_t seqno; // the stream's own count, from 1
		// CLOCK_MONOTONIC: the edge's time in the record (both take it
		// in their hard interrupt handler), and the read's return.
		std::chrono::nanoseconds stamped;
		std::chrono::nanoseconds returned;
	};

	static EdgeStream watch(const qkgpio::Device &device,
				std::uint32_t handle, std::uint32_t queueSize);
	static EdgeStream cdev(const GpioChip &chip, std::uint32_t offset,
			       std::uint32_t queueSize);

	// Blocks in read(2) for the next record; nothing when a signal
	// interrupted the read (an alarm for an edge that never came).
	std::optional<Event> next() const;
	// The same once poll(2) says one is there; nothing when none comes
	// within the timeout.
	std::optional<Event> next(std::chrono::milliseconds timeout) const;

private:
	enum class Source { watch, cdev };

	EdgeStream(qkgpio::base::UniqueFd fd, Source source)
		: fd_(std::move(fd)), source_(source)
	{
	}

	qkgpio::base::UniqueFd fd_;
	Source source_;
};

} // namespace bench
