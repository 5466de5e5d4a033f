/*
 * Moves, closes and opens owned descriptors; -1 means nothing is owned, so a moved-from object
 * closes nothing.
 */
#include "unique_fd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace qkboard {

UniqueFd::UniqueFd(UniqueFd &&other) noexcept
	: fd_(std::exchange(other.fd_, -1))
{
}

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept
{
	// Self-assignment must not close the descriptor it keeps.
	if (this != &other) {
		if (fd_ >= 0)
			::close(fd_);
		fd_ = std::exchange(other.fd_, -1);
	}
	return *this;
}

UniqueFd::~UniqueFd()
{
	if (fd_ >= 0)
		::close(fd_);
}

UniqueFd UniqueFd::open(const std::string &path, int flags)
{
	// Close-on-exec keeps the descriptor from leaking into executed programs.
	int fd = ::open(path.c_str(), flags | O_CLOEXEC);

	if (fd < 0)
		throw std::system_error(errno, std::generic_category(),
					"open " + path);
	return UniqueFd(fd);
}

} // namespace qkboard
