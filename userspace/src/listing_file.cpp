// SPDX-License-Identifier: MIT
#include "listing_file.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "qkgpio/base/unique_fd.hpp"

namespace qkgpio::detail {

// Collects a file of unknown size in blocks of up to 4096 bytes until read(2) returns 0.
std::string readWholeFile(const std::string &path)
{
	const auto file = base::UniqueFd::open(path, O_RDONLY);
	char buffer[4096];
	std::string text;
	for (;;) {
		const ssize_t size = ::read(file.get(), buffer, sizeof(buffer));
		if (size > 0) {
			text.append(buffer, static_cast<std::size_t>(size));
			continue;
		}
		if (size == 0)
			return text;
		// An interrupted read is tried again, and text keeps what it has so far.
		if (errno != EINTR)
			throw std::system_error(errno, std::generic_category(),
						"cannot read " + path);
	}
}

} // namespace qkgpio::detail
