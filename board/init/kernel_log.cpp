// SPDX-License-Identifier: MIT
#include "kernel_log.hpp"

#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace board::init {

KernelLog::KernelLog()
{
	try {
		kmsg_ = UniqueFd::open("/dev/kmsg", O_WRONLY);
	} catch (const std::system_error &) {
		// stderr is the console.
	}
}

void KernelLog::line(std::string_view text) const
{
	const std::string record = "qkboard: " + std::string(text) + "\n";
	const int fd = kmsg_ ? kmsg_.get() : STDERR_FILENO;

	// One write is one record; a failed log line has nowhere to go.
	(void)!::write(fd, record.data(), record.size());
}

} // namespace board::init
