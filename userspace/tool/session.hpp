// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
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

// A DeviceUnavailable of error; a file that is not there (ENOENT) adds
// the likely reason, a module that is not loaded.
DeviceUnavailable unavailable(const std::system_error &error);

// Where one run of the tool finds the module: the control device, opened
// when a command first needs it (so that a command line is checked in full
// before), and the claims listing and the events file, which need no
// device and which anyone may read.
struct ModuleFiles {
	std::string device{Device::defaultPath};
	std::string listing{claimsListingPath};
	std::string events{ClaimWatcher::defaultPath};
};

class Session {
public:
	explicit Session(ModuleFiles files) : files_(std::move(files)) {}

	// DeviceUnavailable when the device cannot be opened.
	const Device &device();
	// The device if it can be opened, else nullptr.
	const Device *deviceIfAvailable();
	// The claims listing, without the device; a line of it that does
	// not parse is skipped with a note on stderr. DeviceUnavailable when
	// it cannot be read.
	std::vector<ClaimInfo> claims();
	// The standing claim of handle, adopted: it stays when the Claim
	// goes. The listing is read first, so that a handle it does not show
	// is refused (Error, Errc::noSuchClaim) without the device.
	// DeviceUnavailable when the listing cannot be read.
	Claim adopt(std::uint32_t handle);
	// The handle of owner's standing claim of pin, from the listing;
	// Error with Errc::noSuchClaim when there is none.
	std::uint32_t handleOf(Pin pin, const std::string &owner);
	// The events file, opened, without the device; a record of it that
	// does not parse is skipped with a note on stderr. DeviceUnavailable
	// when it cannot be opened.
	ClaimWatcher watch();
	// waitUntilFree() on the events file: whether pin became free before
	// timeout (negative: without end). DeviceUnavailable when the file
	// cannot be read.
	bool waitUntilFree(Pin pin, std::chrono::milliseconds timeout);

private:
	ModuleFiles files_;
	std::optional<Device> device_;
};

// Writes "qkgpio: MESSAGE" on stderr, of a line that a reader skipped.
void noteSkippedLine(const std::string &message);

} // namespace qkgpio::tool
