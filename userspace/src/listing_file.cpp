#include "listing_file.hpp"

#include <cerrno>
#include <system_error>

#include <time.h>
#include <unistd.h>

namespace qkgpio::detail {
namespace {

// Starts again this many times, 1 ms apart, before EAGAIN is reported.
constexpr int eagainAttempts = 200;

void pause()
{
	const timespec millisecond{0, 1000000};
	::nanosleep(&millisecond, nullptr);
}

} // namespace

std::string readWholeFile(int fd, const std::string &path)
{
	// The kernel serves at most a page per read, in whole lines.
	char buffer[4096];
	std::string text;
	for (int attempt = 1;;) {
		const ssize_t size = ::pread(fd, buffer, sizeof(buffer),
					     static_cast<off_t>(text.size()));
		if (size > 0) {
			text.append(buffer, static_cast<std::size_t>(size));
			continue;
		}
		if (size == 0)
			return text;
		if (errno == EINTR)
			continue;
		if (errno != EAGAIN || attempt++ == eagainAttempts)
			throw std::system_error(errno, std::generic_category(),
						"cannot read " + path);
		text.clear();
		pause();
	}
}

} // namespace qkgpio::detail
