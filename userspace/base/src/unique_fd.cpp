// SPDX-License-Identifier: MIT
#include "qkgpio/base/unique_fd.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace qkgpio::base {

// Moves a descriptor by leaving -1 in the source, which reset() skips, so that a moved-from object
// closes nothing.
UniqueFd::UniqueFd(UniqueFd &&other) noexcept
	: fd_(std::exchange(other.fd_, -1))
{
}

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept
{
	// On self-assignment, reset() would close the descriptor and the object would end up empty.
	if (this != &other) {
		reset();
		fd_ = std::exchange(other.fd_, -1);
	}
	return *this;
}

UniqueFd::~UniqueFd()
{
	reset();
}

void UniqueFd::reset() noexcept
{
	if (fd_ >= 0)
		::close(fd_);
	fd_ = -1;
}

UniqueFd UniqueFd::open(const std::string &path, int flags)
{
	const int fd = ::open(path.c_str(), flags | O_CLOEXEC);

	if (fd < 0)
		throw std::system_error(errno, std::generic_category(),
					"cannot open " + path);
	return UniqueFd(fd);
}

} // namespace qkgpio::base
