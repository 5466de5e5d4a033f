// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "qkgpio/claim_info.hpp"
#include "qkgpio/export.hpp"

namespace qkgpio {

// What a Device sends its commands to and reads its claims from: the
// control device's open file (Device(path) opens one), or a stand-in that
// keeps the module's rules, as the fake of qkgpio-fake does for the tests
// of an application. The Device and every Claim made through it share
// it; it lives until the last of them goes.
class QKGPIO_API DeviceBackend {
public:
	virtual ~DeviceBackend();

	// The bare ioctl: the module's result (0, 1, 2) or -errno. Never
	// throws.
	virtual long ioctl(unsigned long command,
			   void *argument) noexcept = 0;
	// The claims listing, newest first. Throws std::system_error carrying
	// errno when it cannot be read.
	virtual std::vector<ClaimInfo> claims() = 0;
	// The path of the device, for messages.
	virtual const std::string &path() const noexcept = 0;
	// The open file's descriptor; -1 for a stand-in that has none.
	virtual int fd() const noexcept;
};

} // namespace qkgpio
