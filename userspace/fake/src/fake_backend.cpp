// SPDX-License-Identifier: MIT
#include "fake_backend.hpp"

#include <cerrno>
#include <new>

#include "qkgpio/claim_info.hpp"
#include "qkgpio/device.hpp"

namespace qkgpio::testing::detail {

// Hands a Device's commands to the shared FakeState and reads claims by parsing its listing;
// ioctl() is noexcept, so its exceptions become negative errno values.
long FakeBackend::ioctl(unsigned long command, void *argument) noexcept
{
	try {
		return state_->ioctl(command, argument);
	} catch (const std::bad_alloc &) {
		return -ENOMEM;
	} catch (...) {
		return -EIO;
	}
}

std::vector<ClaimInfo> FakeBackend::claims()
{
	return parseClaimListing(state_->listing());
}

} // namespace qkgpio::testing::detail
