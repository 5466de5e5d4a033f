// SPDX-License-Identifier: MIT
// The device's commands of the input side: edge watches and bias.
#include <cerrno>
#include <system_error>

#include "device_file.hpp"
#include "edge_commands.hpp"
#include "qkgpio/base/hex.hpp"
#include "qkgpio/device.hpp"
#include "qkgpio/edge_watch.hpp"
#include "qkgpio/raw.hpp"

namespace qkgpio {
namespace {

// Sends the edge-watch and bias commands to the open device and turns their failures into
// exceptions. Both commands take a negative result of ioctl as a negated errno and hand it to
// refuseEdgeCommand. That method asks detail::edgeRefusal what the errno means and always throws,
// so neither command goes on after a failure.
std::uint32_t biasValue(Bias bias)
{
	switch (bias) {
	case Bias::pullUp:
		return QK_GPIO_BIAS_PULL_UP;
	case Bias::pullDown:
		return QK_GPIO_BIAS_PULL_DOWN;
	case Bias::disabled:
		return QK_GPIO_BIAS_DISABLED;
	case Bias::asIs:
		break;
	}
	return QK_GPIO_BIAS_AS_IS;
}

Debounce debounceOf(std::uint32_t answer)
{
	if (answer == QK_GPIO_DEBOUNCE_HARDWARE)
		return Debounce::hardware;
	if (answer == QK_GPIO_DEBOUNCE_SOFTWARE)
		return Debounce::software;
	// An answer that is neither of the two known values reads as none too.
	return Debounce::none;
}

} // namespace

EdgeWatch Device::watchEdges(GpioWatchRequest &request) const
{
	(void)file();
	const long result = ioctl(QK_GPIO_WATCH_EDGES, &request);
	if (result < 0)
		refuseEdgeCommand(QK_GPIO_WATCH_EDGES, request.handle,
				  static_cast<int>(-result));
	// A result of zero or more is the watch's descriptor, which the EdgeWatch owns from here on.
	// request.debounce is read only now, since the answer is there after the ioctl.
	return EdgeWatch::adopt(static_cast<int>(result), request.handle,
				debounceOf(request.debounce));
}

void Device::setBias(std::uint32_t handle, Bias bias) const
{
	(void)file();
	GpioValueInfo info{handle, biasValue(bias)};
	const long result = ioctl(QK_GPIO_BIAS_SET, &info);
	if (result < 0)
		refuseEdgeCommand(QK_GPIO_BIAS_SET, handle,
				  static_cast<int>(-result));
}

void Device::refuseEdgeCommand(unsigned long code, std::uint32_t handle,
			       int error) const
{
	// Stays false when the direction query itself fails, so the EBUSY is then told as an output.
	bool lineIsInput = false;
	if (error == EBUSY) {
		GpioValueInfo info{handle, 0};
		lineIsInput = ioctl(QK_GPIO_DIRECTION_GET, &info) == 0;
	}
	auto refusal = detail::edgeRefusal(code, handle, error, lineIsInput);
	if (!refusal)
		throw std::system_error(
			error, std::generic_category(),
			std::string(code == QK_GPIO_WATCH_EDGES
					    ? "edge watch"
					    : "bias change") +
				" of handle " + base::hex(handle) +
				" through " + file().path());
	throw Error(refusal->code, error, std::move(refusal->explanation));
}

} // namespace qkgpio
