// SPDX-License-Identifier: MIT
#include "edge_commands.hpp"

#include <cerrno>
#include <stdexcept>

#include <qk_gpio.h>

#include "qkgpio/base/hex.hpp"

namespace qkgpio::detail {

// Packs the options of an edge watch into the record for the module, and turns the errno of a
// refused command into an error code with an explanation. Neither function makes a system call:
// the caller issues the ioctl and passes its errno to edgeRefusal. Settings out of range are
// thrown out here, before there is a record to send.
GpioWatchRequest edgeWatchRequest(std::uint32_t handle,
				  const EdgeWatchOptions &options)
{
	if (options.queueSize == 0 ||
	    options.queueSize > EdgeWatch::maxQueueSize)
		throw std::invalid_argument(
			"an edge watch's queue holds 1 to " +
			std::to_string(EdgeWatch::maxQueueSize) +
			" events, not " + std::to_string(options.queueSize));
	// The sign must be checked before the cast to 32 unsigned bits below, where -1 would become
	// 4294967295.
	if (options.debounce.count() < 0 ||
	    options.debounce > EdgeWatch::maxDebounce)
		throw std::invalid_argument(
			"an edge watch's debounce period is 0 to " +
			std::to_string(EdgeWatch::maxDebounce.count()) +
			" us, not " + std::to_string(options.debounce.count()) +
			" us");
	// The braces zero the record, so a field that is not set below, such as debounce, holds 0.
	GpioWatchRequest request{};
	request.handle = handle;
	request.flags = QK_GPIO_WATCH_NONBLOCK;
	// Each test rules out only the opposite edge: Edges::both passes the two and sets both flags,
	// Edges::rising passes this one alone.
	if (options.edges != Edges::falling)
		request.flags |= QK_GPIO_WATCH_RISING;
	if (options.edges != Edges::rising)
		request.flags |= QK_GPIO_WATCH_FALLING;
	if (options.keepOnExec)
		request.flags |= QK_GPIO_WATCH_NO_CLOEXEC;
	request.debounce_us = static_cast<std::uint32_t>(options.debounce.count());
	request.queue_size = options.queueSize;
	return request;
}

std::optional<EdgeRefusal> edgeRefusal(unsigned long command,
				       std::uint32_t handle, int error,
				       bool lineIsInput)
{
	// A command other than QK_GPIO_WATCH_EDGES is worded as a bias change.
	const bool watch = command == QK_GPIO_WATCH_EDGES;
	const std::string what = watch ? "edge watch" : "bias change";
	const std::string ofHandle = " of handle " + base::hex(handle);
	switch (error) {
	case EPERM:
		// Every code that the module does not know answers EPERM.
		return EdgeRefusal{Errc::unknownCommand,
				   "the module does not know the " + what +
					   " command: it is older than this "
					   "library"};
	// The errno does not say which setting was wrong, so the text lists the accepted values of
	// them all.
	case EINVAL:
		return EdgeRefusal{
			Errc::invalidSettings,
			watch ? "the module refused the edge watch's settings" +
					ofHandle +
					" (an edge, a debounce of at most 1 s, "
					"a queue of 1 to 1024 events)"
			      : "the module refused the bias" + ofHandle +
					" (as-is, pull-up, pull-down or "
					"disabled)"};
	case ENOENT:
		return EdgeRefusal{Errc::noSuchClaim,
				   "no claim has handle " + base::hex(handle)};
	case EBUSY:
		if (lineIsInput)
			return EdgeRefusal{
				Errc::debounceInUse,
				"the line" + ofHandle +
					" is watched with another debounce "
					"period: the watches of a line share "
					"one"};
		return EdgeRefusal{Errc::lineIsOutput,
				   "the line" + ofHandle +
					   " is an output: edges are watched "
					   "on an input only"};
	case ENXIO:
		return EdgeRefusal{Errc::noInterrupt,
				   "the line" + ofHandle +
					   " has no interrupt: its controller "
					   "gives no edge events"};
	case ENOSPC:
		return EdgeRefusal{Errc::tooManyWatches,
				   "the claim" + ofHandle + " has " +
					   std::to_string(
						   QK_GPIO_WATCHES_PER_CLAIM) +
					   " edge watches, as many as it may "
					   "have"};
	case EOPNOTSUPP:
		return EdgeRefusal{Errc::biasNotSupported,
				   "the controller of the line" + ofHandle +
					   " cannot set that bias"};
	// ENOMEM and EFAULT share one code, as neither comes from the caller's settings; only the
	// explanation tells them apart.
	case ENOMEM:
		return EdgeRefusal{Errc::moduleFailure,
				   "the module ran out of memory for the " +
					   what + ofHandle};
	case EFAULT:
		return EdgeRefusal{Errc::moduleFailure,
				   "the module could not copy the record of "
				   "the " + what + ofHandle};
	}
	// Device::refuseEdgeCommand answers this with a std::system_error that carries the bare errno.
	return std::nullopt;
}

} // namespace qkgpio::detail
