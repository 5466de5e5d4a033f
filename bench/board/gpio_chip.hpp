// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "qkgpio/base/unique_fd.hpp"

namespace bench {

// A gpio_chip opened through the GPIO character device (linux/gpio.h v2).
class GpioChip {
public:
	// Opens the /dev/gpiochipN whose label is `label`; throws
	// std::system_error when none is.
	explicit GpioChip(const std::string &label);

	// Requests one line of the chip as an output driving low; the line is
	// released when the returned file closes. Throws on failure.
	qkgpio::base::UniqueFd requestOutput(std::uint32_t offset) const;
	// The same without throwing: the request's file descriptor or -errno,
	// for timing the bare request.
	int tryRequestOutput(std::uint32_t offset) const noexcept;
	// An input line with both edges detected, its events kept in a
	// buffer of bufferSize: the request's file descriptor or -errno.
	int tryRequestEdges(std::uint32_t offset,
			    std::uint32_t bufferSize) const noexcept;

private:
	qkgpio::base::UniqueFd chip_;
};

} // namespace bench
