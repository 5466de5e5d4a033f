// SPDX-License-Identifier: MIT
#include "edge_stream.hpp"

#include <cerrno>
#include <ctime>
#include <system_error>

#include <linux/gpio.h>
#include <poll.h>
#include <unistd.h>

#include "qkgpio/raw.hpp"

namespace bench {
namespace {

// Opens edge events from the QkGpio watch or the GPIO character device and reads them, one record
// a call, into a common Event. Each factory wraps its new descriptor in a stream that owns it and
// keeps its source, which later selects the record type to read. The timed next() polls and then
// takes the same path as the blocking one.
std::chrono::nanoseconds monotonicNow()
{
	timespec now{};
	::clock_gettime(CLOCK_MONOTONIC, &now);
	return std::chrono::seconds(now.tv_sec) +
	       std::chrono::nanoseconds(now.tv_nsec);
}

// One record, the time taken as soon as the read returns; nothing when a
// signal interrupted the read.
template <typename Record>
std::optional<EdgeStream::Event> readEvent(int fd)
{
	Record record{};
	const ssize_t got = ::read(fd, &record, sizeof(record));
	const auto returned = monotonicNow();
	if (got < 0 && errno == EINTR)
		return std::nullopt;
	// A short read or end of file sets no errno, so it is reported as EIO.
	if (got != static_cast<ssize_t>(sizeof(record)))
		throw std::system_error(got < 0 ? errno : EIO,
					std::generic_category(),
					"read an edge event");
	return EdgeStream::Event{
		record.seqno, std::chrono::nanoseconds(record.timestamp_ns),
		returned};
}

} // namespace

EdgeStream EdgeStream::watch(const qkgpio::Device &device,
			     std::uint32_t handle, std::uint32_t queueSize)
{
	GpioWatchRequest request{};
	request.handle = handle;
	request.flags = QK_GPIO_WATCH_BOTH;
	request.queue_size = queueSize;
	const long fd = device.ioctl(QK_GPIO_WATCH_EDGES, &request);
	// A negative result carries the errno negated: -16 is thrown as error 16.
	if (fd < 0)
		throw std::system_error(static_cast<int>(-fd),
					std::generic_category(),
					"QK_GPIO_WATCH_EDGES");
	return EdgeStream(qkgpio::base::UniqueFd(static_cast<int>(fd)),
			  Source::watch);
}

EdgeStream EdgeStream::cdev(const GpioChip &chip, std::uint32_t offset,
			    std::uint32_t queueSize)
{
	const int fd = chip.tryRequestEdges(offset, queueSize);
	if (fd < 0)
		throw std::system_error(-fd, std::generic_category(),
					"request edges of line " +
						std::to_string(offset));
	return EdgeStream(qkgpio::base::UniqueFd(fd), Source::cdev);
}

std::optional<EdgeStream::Event> EdgeStream::next() const
{
	return source_ == Source::watch
		       ? readEvent<GpioEdgeEvent>(fd_.get())
		       : readEvent<gpio_v2_line_event>(fd_.get());
}

std::optional<EdgeStream::Event>
EdgeStream::next(std::chrono::milliseconds timeout) const
{
	pollfd ready{fd_.get(), POLLIN, 0};
	const int polled =
		::poll(&ready, 1, static_cast<int>(timeout.count()));
	// A signal during the poll throws EINTR, whereas one during the read gives an empty result.
	if (polled < 0)
		throw std::system_error(errno, std::generic_category(), "poll");
	if (polled == 0)
		return std::nullopt;
	// An empty result here can therefore mean a timeout or an interrupted read.
	return next();
}

} // namespace bench
