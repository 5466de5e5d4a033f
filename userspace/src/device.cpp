#include "qkgpio/device.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "qkgpio/claim.hpp"

namespace qkgpio {
namespace {

// QK_GPIO_READ and QK_GPIO_DIRECTION_GET answer 2 when the module could not
// serve them (unknown handle, failing line); the call itself succeeds.
constexpr long moduleFailure = 2;

[[noreturn]] void throwErrno(int error, std::string_view what)
{
	throw std::system_error(error, std::generic_category(),
				std::string(what));
}

std::string withHandle(std::string_view what, std::uint32_t handle)
{
	char text[16];
	std::snprintf(text, sizeof(text), "0x%X", handle);
	return std::string(what) + " " + text;
}

} // namespace

Device::Device(const std::string &path)
	: fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC))
{
	if (fd_ < 0)
		throwErrno(errno, "cannot open " + path);
}

Device::~Device()
{
	if (fd_ >= 0)
		::close(fd_);
}

Device::Device(Device &&other) noexcept : fd_(other.fd_)
{
	other.fd_ = -1;
}

Device &Device::operator=(Device &&other) noexcept
{
	if (this != &other) {
		if (fd_ >= 0)
			::close(fd_);
		fd_ = other.fd_;
		other.fd_ = -1;
	}
	return *this;
}

long Device::ioctl(unsigned long command, void *argument) const noexcept
{
	const int result = ::ioctl(fd_, command, argument);
	return result < 0 ? -errno : result;
}

long Device::command(unsigned long code, void *argument,
		     std::string_view what) const
{
	const long result = ioctl(code, argument);
	if (result < 0)
		throwErrno(static_cast<int>(-result), what);
	return result;
}

std::uint32_t Device::valueCommand(unsigned long code, std::uint32_t handle,
				   std::uint32_t value,
				   std::string_view what) const
{
	GpioValueInfo info{handle, value};
	const long result = command(code, &info, what);
	if (result == moduleFailure)
		throwErrno(EIO, withHandle(what, handle) +
					": the module reported a failure");
	return info.value;
}

Claim Device::claim(Pin pin, std::string_view owner,
		    std::uint32_t demuxCtrlMask) const
{
	if (owner.size() >= QK_GPIO_OWNER_NAME_LEN)
		throw std::system_error(
			std::make_error_code(std::errc::invalid_argument),
			"owner name longer than 15 characters");
	GpioRequestInfo info{};
	info.group = pin.group;
	info.num = pin.num;
	std::memcpy(info.aOwnerName, owner.data(), owner.size());
	info.DemuxCtrlMask = demuxCtrlMask;
	return Claim(*this, request(info));
}

std::uint32_t Device::request(GpioRequestInfo &info) const
{
	const Pin pin{info.group, info.num};
	command(QK_GPIO_REQUEST, &info,
		"QK_GPIO_REQUEST " + pin.lineName());
	return info.handle;
}

void Device::cancel(std::uint32_t handle) const
{
	command(QK_GPIO_CANCEL_REQUEST, &handle,
		withHandle("QK_GPIO_CANCEL_REQUEST", handle));
}

Direction Device::direction(std::uint32_t handle) const
{
	const auto value = valueCommand(QK_GPIO_DIRECTION_GET, handle, 0,
					"QK_GPIO_DIRECTION_GET");
	return value == 1 ? Direction::output : Direction::input;
}

void Device::setDirection(std::uint32_t handle, Direction direction,
			  Level level) const
{
	// Byte 0 of value is the direction, byte 1 the level of an output.
	const std::uint32_t value =
		(direction == Direction::output ? 1u : 0u) |
		(level == Level::high ? 1u << 8 : 0u);
	GpioValueInfo info{handle, value};
	command(QK_GPIO_DIRECTION_SET, &info,
		withHandle("QK_GPIO_DIRECTION_SET", handle));
}

Level Device::read(std::uint32_t handle) const
{
	const auto value = valueCommand(QK_GPIO_READ, handle, 0,
					"QK_GPIO_READ");
	return value == 1 ? Level::high : Level::low;
}

void Device::write(std::uint32_t handle, Level level) const
{
	GpioValueInfo info{handle, level == Level::high ? 1u : 0u};
	command(QK_GPIO_WRITE, &info, withHandle("QK_GPIO_WRITE", handle));
}

std::uint32_t Device::readGroup(std::uint32_t handle) const
{
	return valueCommand(QK_GPIO_GROUP_READ, handle, 0,
			    "QK_GPIO_GROUP_READ");
}

void Device::writeGroup(std::uint32_t handle, std::uint32_t value) const
{
	GpioValueInfo info{handle, value};
	command(QK_GPIO_GROUP_WRITE, &info,
		withHandle("QK_GPIO_GROUP_WRITE", handle));
}

void Device::sendAmplifierPulses(std::uint32_t handle,
				 std::uint32_t count) const
{
	GpioValueInfo info{handle, count};
	command(QK_GPIO_WRITE_AUDIO_AMPLIFIER, &info,
		withHandle("QK_GPIO_WRITE_AUDIO_AMPLIFIER", handle));
}

void Device::print() const
{
	std::uint32_t unused = 0;
	command(QK_GPIO_PRINT, &unused, "QK_GPIO_PRINT");
}

void Device::clear() const
{
	std::uint32_t unused = 0;
	command(QK_GPIO_CLEAR, &unused, "QK_GPIO_CLEAR");
}

} // namespace qkgpio
