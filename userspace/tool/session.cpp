/*
 * Opens the device once, on first use, and turns system errors from opening it or reading claims
 * into DeviceUnavailable, which main gives its own exit status.
 */
#include "session.hpp"

#include <system_error>

namespace qkgpio::tool {

const Device &Session::device()
{
	if (!device_) {
		try {
			device_.emplace(path_);
		} catch (const std::system_error &error) {
			throw DeviceUnavailable(error.what());
		}
	}
	return *device_;
}

Claim Session::adopt(std::uint32_t handle)
{
	const Device &open = device();
	try {
		return open.adopt(handle);
	} catch (const Error &) {
		// Passed on unchanged, so a refusal keeps its own type.
		throw;
	} catch (const std::system_error &error) {
		throw DeviceUnavailable(error.what());
	}
}

std::vector<ClaimInfo> Session::claims()
{
	const Device &open = device();
	try {
		return open.claims();
	} catch (const std::system_error &error) {
		throw DeviceUnavailable(error.what());
	}
}

} // namespace qkgpio::tool
