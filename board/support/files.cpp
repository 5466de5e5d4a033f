// SPDX-License-Identifier: MIT
#include "files.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "qkgpio/base/unique_fd.hpp"

namespace board {

using qkgpio::base::UniqueFd;

// Reads until read() returns 0 instead of sizing the buffer from the file's length, since procfs
// and debugfs files commonly report a length of 0.
std::string readFile(const std::string &path)
{
	const auto file = UniqueFd::open(path, O_RDONLY);
	std::string text;
	char buffer[4096];
	for (;;) {
		const ssize_t size = ::read(file.get(), buffer, sizeof(buffer));
		if (size < 0)
			throw std::system_error(errno, std::generic_category(),
						"cannot read " + path);
		if (size == 0)
			return text;
		text.append(buffer, static_cast<std::size_t>(size));
	}
}

void writeFile(const std::string &path, const std::string &text)
{
	const auto file = UniqueFd::open(path, O_WRONLY);
	// The text goes out in a single write(), as kernel control files commonly parse each write as
	// one complete command.
	if (::write(file.get(), text.data(), text.size()) < 0)
		throw std::system_error(errno, std::generic_category(),
					"cannot write '" + text + "' to " + path);
}

} // namespace board
