// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "qkgpio/base/unique_fd.hpp"
#include "qkgpio/device_backend.hpp"

namespace qkgpio::detail {

// The open control device, shared by a Device and the claims made
// through it; its claims are the module's listing.
class DeviceFile final : public DeviceBackend {
public:
	explicit DeviceFile(const std::string &path);

	long ioctl(unsigned long command, void *argument) noexcept override;
	std::vector<ClaimInfo> claims() override;
	const std::string &path() const noexcept override { return path_; }
	int fd() const noexcept override { return fd_.get(); }

private:
	base::UniqueFd fd_;
	std::string path_;
};

} // namespace qkgpio::detail
