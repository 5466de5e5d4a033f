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
