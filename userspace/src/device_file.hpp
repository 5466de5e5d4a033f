// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "qkgpio/base/unique_fd.hpp"

namespace qkgpio::detail {

// The open control device, shared by a Device and the claims made
// through it.
class DeviceFile {
public:
	explicit DeviceFile(const std::string &path);

	int fd() const noexcept { return fd_.get(); }
	// The path it was opened by, for messages.
	const std::string &path() const noexcept { return path_; }

private:
	base::UniqueFd fd_;
	std::string path_;
};

} // namespace qkgpio::detail
