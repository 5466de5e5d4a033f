#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "qkgpio/qkgpio.hpp"

namespace qkgpio::tool {

// The control device or its claims listing cannot be reached.
class DeviceUnavailable : public std::runtime_error {
public:
	using std::runtime_error::runtime_error;
};

// The device of one run of the tool, opened when a command first needs it,
// so that a command line is checked in full before.
class Session {
public:
	explicit Session(std::string path) : path_(std::move(path)) {}

	const Device &device();
	// The claims listing; DeviceUnavailable when it cannot be read.
	std::vector<ClaimInfo> claims();
	// The standing claim of handle, adopted: it stays when the Claim
	// goes. DeviceUnavailable when the listing cannot be read.
	Claim adopt(std::uint32_t handle);

private:
	std::string path_;
	std::optional<Device> device_;
};

} // namespace qkgpio::tool
