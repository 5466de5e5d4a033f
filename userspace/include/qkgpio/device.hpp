#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <qk_gpio.h>

#include "qkgpio/line.hpp"
#include "qkgpio/pin.hpp"

namespace qkgpio {

class Claim;

// An open file of the control device "qk_gpio". Every command of the module
// is one member; each throws std::system_error carrying the errno of the
// failed call. Closing the device cancels no claim.
class Device {
public:
	static constexpr std::string_view defaultPath = "/dev/qk_gpio";

	explicit Device(const std::string &path = std::string(defaultPath));
	~Device();
	Device(Device &&other) noexcept;
	Device &operator=(Device &&other) noexcept;
	Device(const Device &) = delete;
	Device &operator=(const Device &) = delete;

	int fd() const noexcept { return fd_; }

	// The bare ioctl: the module's result (0, 1, 2) or -errno. It never
	// throws, so that callers can pass any code and any address.
	long ioctl(unsigned long command, void *argument) const noexcept;

	// QK_GPIO_REQUEST. The owner name has at most 15 characters. The
	// returned claim cancels itself when destroyed unless released.
	Claim claim(Pin pin, std::string_view owner,
		    std::uint32_t demuxCtrlMask = 0) const;
	// QK_GPIO_REQUEST with the caller's whole record, copied back on
	// success; returns the handle.
	std::uint32_t request(GpioRequestInfo &info) const;
	// QK_GPIO_CANCEL_REQUEST.
	void cancel(std::uint32_t handle) const;

	// QK_GPIO_DIRECTION_GET and QK_GPIO_DIRECTION_SET.
	Direction direction(std::uint32_t handle) const;
	void setDirection(std::uint32_t handle, Direction direction,
			  Level level = Level::low) const;
	// QK_GPIO_READ and QK_GPIO_WRITE.
	Level read(std::uint32_t handle) const;
	void write(std::uint32_t handle, Level level) const;
	// QK_GPIO_GROUP_READ and QK_GPIO_GROUP_WRITE (refused in gpiolib mode).
	std::uint32_t readGroup(std::uint32_t handle) const;
	void writeGroup(std::uint32_t handle, std::uint32_t value) const;
	// QK_GPIO_WRITE_AUDIO_AMPLIFIER: selects the amplifier mode by a
	// counted pulse train (0 only drives the line low, above 4 sends 4).
	void sendAmplifierPulses(std::uint32_t handle,
				 std::uint32_t count) const;
	// QK_GPIO_PRINT: lists the registry to the kernel log.
	void print() const;
	// QK_GPIO_CLEAR: drops every claim made through the device.
	void clear() const;

private:
	long command(unsigned long code, void *argument,
		     std::string_view what) const;
	std::uint32_t valueCommand(unsigned long code, std::uint32_t handle,
				   std::uint32_t value,
				   std::string_view what) const;

	int fd_ = -1;
};

} // namespace qkgpio
