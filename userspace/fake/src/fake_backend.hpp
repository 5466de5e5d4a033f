// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>

#include "fake_state.hpp"
#include "qkgpio/device_backend.hpp"

namespace qkgpio::testing::detail {

// What the Devices of a FakeModule send their commands to.
class FakeBackend final : public DeviceBackend {
public:
	explicit FakeBackend(std::shared_ptr<FakeState> state)
		: state_(std::move(state))
	{
	}

	long ioctl(unsigned long command, void *argument) noexcept override;
	std::vector<ClaimInfo> claims() override;
	const std::string &path() const noexcept override { return path_; }

private:
	std::shared_ptr<FakeState> state_;
	std::string path_{Device::defaultPath};
};

} // namespace qkgpio::testing::detail
