// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace qkgpio::base {

// Owns a file descriptor and closes it; the one owner of descriptors in the
// project's user space.
class UniqueFd {
public:
	UniqueFd() = default;
	explicit UniqueFd(int fd) noexcept : fd_(fd) {}
	UniqueFd(UniqueFd &&other) noexcept;
	UniqueFd &operator=(UniqueFd &&other) noexcept;
	UniqueFd(const UniqueFd &) = delete;
	UniqueFd &operator=(const UniqueFd &) = delete;
	~UniqueFd();

	// Opens path (O_CLOEXEC is added); throws std::system_error carrying
	// errno on failure.
	static UniqueFd open(const std::string &path, int flags);

	int get() const noexcept { return fd_; }
	explicit operator bool() const noexcept { return fd_ >= 0; }
	// Closes now; a second call does nothing.
	void reset() noexcept;

private:
	int fd_ = -1;
};

} // namespace qkgpio::base
