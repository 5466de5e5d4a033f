// SPDX-License-Identifier: MIT
#include "session.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "qkgpio/base/hex.hpp"
#include "qkgpio/base/hex_bytes.hpp"

namespace qkgpio::tool {

// Gives a command its way to the device, the claims listing and the events file, and turns system
// errors met there into DeviceUnavailable. The device is opened by the first call of device() and
// then kept, while the listing is read anew on each call of claims(). adopt and handleOf both
// search that fresh listing.
DeviceUnavailable unavailable(const std::system_error &error)
{
	std::string message = error.what();
	if (error.code() == std::errc::no_such_file_or_directory)
		message += " (is the QkGpio module loaded?)";
	return DeviceUnavailable(message);
}

void noteSkippedLine(const std::string &message)
{
	std::fprintf(stderr, "qkgpio: %s\n", message.c_str());
}

const Device &Session::device()
{
	if (!device_) {
		try {
			// If opening throws, device_ stays empty, so a later call tries again.
			device_.emplace(files_.device);
		} catch (const std::system_error &error) {
			throw unavailable(error);
		}
	}
	return *device_;
}

const Device *Session::deviceIfAvailable()
{
	try {
		// The pointer leads into device_, so it must not outlive this Session.
		return &device();
	} catch (const DeviceUnavailable &) {
		return nullptr;
	}
}

Claim Session::adopt(std::uint32_t handle)
{
	bool listed = false;
	for (const auto &claim : claims())
		listed = listed || claim.handle == handle;
	if (!listed)
		throw Error(Errc::noSuchClaim, 0,
			    "no claim has handle " + base::hex(handle));
	const Device &open = device();
	try {
		return open.adopt(handle);
	} catch (const Error &) {
		// A refusal reaches the caller unchanged; only other system errors become
		// DeviceUnavailable.
		throw;
	} catch (const std::system_error &error) {
		throw unavailable(error);
	}
}

std::uint32_t Session::handleOf(Pin pin, const std::string &owner)
{
	const ClaimFilter filter{owner, pin};
	// Ended claims are passed over, and the first match in listing order wins.
	for (const auto &claim : claims())
		if (filter.matches(claim) && !claim.ended)
			return claim.handle;
	throw Error(Errc::noSuchClaim, 0,
		    "no claim of " + pin.muxName() + " by " + base::quoted(owner) +
			    " stands");
}

std::vector<ClaimInfo> Session::claims()
{
	try {
		return readClaimListing(files_.listing, noteSkippedLine);
	} catch (const std::system_error &error) {
		throw unavailable(error);
	}
}

ClaimWatcher Session::watch()
{
	try {
		ClaimWatcher watcher(files_.events);
		watcher.onSkippedLine(noteSkippedLine);
		return watcher;
	} catch (const std::system_error &error) {
		throw unavailable(error);
	}
}

bool Session::waitUntilFree(Pin pin, std::chrono::milliseconds timeout)
{
	try {
		// The qualified name is needed: inside the class, the plain one would find this method.
		return qkgpio::waitUntilFree(pin, timeout, files_.events);
	} catch (const std::system_error &error) {
		throw unavailable(error);
	}
}

} // namespace qkgpio::tool
