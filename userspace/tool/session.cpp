// SPDX-License-Identifier: MIT
#include "session.hpp"

#include <cstdio>
#include <system_error>

namespace qkgpio::tool {

void noteSkippedLine(const std::string &message)
{
	std::fprintf(stderr, "qkgpio: %s\n", message.c_str());
}

const Device &Session::device()
{
	if (!device_) {
		try {
			device_.emplace(files_.device);
		} catch (const std::system_error &error) {
			throw DeviceUnavailable(error.what());
		}
	}
	return *device_;
}

const Device *Session::deviceIfAvailable()
{
	try {
		return &device();
	} catch (const DeviceUnavailable &) {
		return nullptr;
	}
}

Claim Session::adopt(std::uint32_t handle)
{
	const Device &open = device();
	try {
		return open.adopt(handle);
	} catch (const Error &) {
		throw;
	} catch (const std::system_error &error) {
		throw DeviceUnavailable(error.what());
	}
}

std::vector<ClaimInfo> Session::claims()
{
	try {
		return readClaimListing(files_.listing, noteSkippedLine);
	} catch (const std::system_error &error) {
		throw DeviceUnavailable(error.what());
	}
}

ClaimWatcher Session::watch()
{
	try {
		ClaimWatcher watcher(files_.events);
		watcher.onSkippedLine(noteSkippedLine);
		return watcher;
	} catch (const std::system_error &error) {
		throw DeviceUnavailable(error.what());
	}
}

} // namespace qkgpio::tool
