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

private:
	base::UniqueFd fd_;
};

} // namespace qkgpio::detail
