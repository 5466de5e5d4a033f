#include "qkgpio/claim.hpp"

#include <system_error>
#include <utility>

#include "qkgpio/device.hpp"

namespace qkgpio {

Claim::Claim(const Device &device, std::uint32_t handle) noexcept
	: device_(&device), handle_(handle)
{
}

Claim::~Claim()
{
	cancelQuietly();
}

Claim::Claim(Claim &&other) noexcept
	: device_(std::exchange(other.device_, nullptr)), handle_(other.handle_)
{
}

Claim &Claim::operator=(Claim &&other) noexcept
{
	if (this != &other) {
		cancelQuietly();
		device_ = std::exchange(other.device_, nullptr);
		handle_ = other.handle_;
	}
	return *this;
}

std::uint32_t Claim::release() noexcept
{
	device_ = nullptr;
	return handle_;
}

void Claim::cancel()
{
	const Device &owner = device();
	device_ = nullptr;
	owner.cancel(handle_);
}

void Claim::cancelQuietly() noexcept
{
	if (!device_)
		return;
	std::uint32_t handle = handle_;
	// A destructor must not throw; a claim already ended by another
	// holder answers EPERM here, which is no fault of this one.
	(void)device_->ioctl(QK_GPIO_CANCEL_REQUEST, &handle);
	device_ = nullptr;
}

const Device &Claim::device() const
{
	if (!device_)
		throw std::system_error(
			std::make_error_code(std::errc::operation_not_permitted),
			"claim was released or cancelled");
	return *device_;
}

Direction Claim::direction() const
{
	return device().direction(handle_);
}

void Claim::setDirection(Direction direction, Level level) const
{
	device().setDirection(handle_, direction, level);
}

Level Claim::read() const
{
	return device().read(handle_);
}

void Claim::write(Level level) const
{
	device().write(handle_, level);
}

void Claim::sendAmplifierPulses(std::uint32_t count) const
{
	device().sendAmplifierPulses(handle_, count);
}

} // namespace qkgpio
