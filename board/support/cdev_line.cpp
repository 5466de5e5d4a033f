// SPDX-License-Identifier: MIT
#include "cdev_line.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>

#include "gpio_holders.hpp"
#include "qkgpio/base/unique_fd.hpp"

namespace board {

// Claims GPIO lines through the character device to find out or decide who holds them. CdevLine
// keeps the descriptor of its request, and closing that gives the line back; linesNotRequestable()
// makes one short-lived CdevLine per line and collects those whose constructor throws.
CdevLine::CdevLine(std::uint32_t globalLine, const std::string &consumer)
{
	const auto where = GpioHolders::chipLine(globalLine);
	const auto chip = qkgpio::base::UniqueFd::open(where.device, O_RDWR);
	gpio_v2_line_request request{};
	request.offsets[0] = where.offset;
	request.num_lines = 1;
	request.config.flags = GPIO_V2_LINE_FLAG_INPUT;
	// Copies one byte less than the array holds, so the zeroed request still ends the name when a
	// long one is cut.
	std::strncpy(request.consumer, consumer.c_str(),
		     sizeof(request.consumer) - 1);
	if (::ioctl(chip.get(), GPIO_V2_GET_LINE_IOCTL, &request) < 0)
		throw std::system_error(errno, std::generic_category(),
					"GPIO_V2_GET_LINE_IOCTL");
	line_ = qkgpio::base::UniqueFd(request.fd);
}

std::vector<std::uint32_t> linesNotRequestable(int patience)
{
	for (;;) {
		std::vector<std::uint32_t> refused;
		for (std::uint32_t line = 0; line < 160; ++line) {
			try {
				const CdevLine probe(line, "requestable?");
			} catch (const std::system_error &) {
				refused.push_back(line);
			}
		}
		// A patience of 2 allows three passes with two sleeps between them; the last pass is the
		// one returned.
		if (refused.empty() || patience-- <= 0)
			return refused;
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
}

} // namespace board
