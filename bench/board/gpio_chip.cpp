// SPDX-License-Identifier: MIT
#include "gpio_chip.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>

namespace bench {

// Finds a GPIO chip by its label and requests single lines from it. Output and edge requests share
// requestLine, which returns either a descriptor or a negative errno. requestOutput turns that
// into an owning descriptor or an exception, while callers of the two try methods must close the
// descriptor themselves.
GpioChip::GpioChip(const std::string &label)
{
	for (const auto &entry : std::filesystem::directory_iterator("/dev")) {
		// Searching backwards from position 0 can match only at the start, so this is a prefix
		// test.
		if (entry.path().filename().string().rfind("gpiochip", 0) != 0)
			continue;
		auto chip = qkgpio::base::UniqueFd::open(entry.path(),
						    O_RDWR | O_CLOEXEC);
		gpiochip_info info{};
		if (::ioctl(chip.get(), GPIO_GET_CHIPINFO_IOCTL, &info) == 0 &&
		    label == info.label) {
			chip_ = std::move(chip);
			return;
		}
	}
	throw std::system_error(ENODEV, std::generic_category(),
				"no gpio_chip labelled " + label);
}

namespace {

int requestLine(int chip, std::uint32_t offset, std::uint64_t flags,
		std::uint32_t bufferSize) noexcept
{
	gpio_v2_line_request request{};
	request.offsets[0] = offset;
	request.num_lines = 1;
	request.config.flags = flags;
	request.event_buffer_size = bufferSize;
	// The copy stops one byte short of the array, and request was zeroed, so the name stays
	// terminated.
	std::strncpy(request.consumer, "qkgpio-bench",
		     sizeof(request.consumer) - 1);
	// Descriptors are 0 or more, so the negated errno cannot be mistaken for one.
	if (::ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &request) < 0)
		return -errno;
	return request.fd;
}

} // namespace

int GpioChip::tryRequestOutput(std::uint32_t offset) const noexcept
{
	return requestLine(chip_.get(), offset, GPIO_V2_LINE_FLAG_OUTPUT, 0);
}

int GpioChip::tryRequestEdges(std::uint32_t offset,
			      std::uint32_t bufferSize) const noexcept
{
	return requestLine(chip_.get(), offset,
			   GPIO_V2_LINE_FLAG_INPUT |
				   GPIO_V2_LINE_FLAG_EDGE_RISING |
				   GPIO_V2_LINE_FLAG_EDGE_FALLING,
			   bufferSize);
}

qkgpio::base::UniqueFd GpioChip::requestOutput(std::uint32_t offset) const
{
	const int fd = tryRequestOutput(offset);
	if (fd < 0)
		throw std::system_error(-fd, std::generic_category(),
					"cannot request line " +
						std::to_string(offset));
	return qkgpio::base::UniqueFd(fd);
}

} // namespace bench
