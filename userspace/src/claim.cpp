// SPDX-License-Identifier: MIT
#include "qkgpio/claim.hpp"

#include <stdexcept>
#include <utility>

#include "qkgpio/base/hex.hpp"
#include "edge_commands.hpp"
#include "qkgpio/raw.hpp"

namespace qkgpio {

// Ties a handle to the scope of an object. While active_ is set, the operations pass through
// device(), which throws once the claim was moved from, detached or cancelled, and go on to the
// Device with the stored handle. Destruction and move assignment run end(), which cancels only if
// the claim was made with OnDestruction::cancel and did not join an existing one.
Claim::Claim(Device device, std::uint32_t handle, Pin pin, std::string owner,
	     OnDestruction onDestruction, bool joined) noexcept
	: device_(std::move(device)), handle_(handle), pin_(pin),
	  owner_(std::move(owner)), onDestruction_(onDestruction),
	  joined_(joined), active_(true)
{
}

Claim::~Claim()
{
	end();
}

// Clearing active_ in the source leaves one object in charge of the handle, so that the source's
// destructor does not cancel it.
Claim::Claim(Claim &&other) noexcept
	: device_(std::move(other.device_)), handle_(other.handle_),
	  pin_(other.pin_), owner_(std::move(other.owner_)),
	  onDestruction_(other.onDestruction_), joined_(other.joined_),
	  active_(std::exchange(other.active_, false))
{
}

Claim &Claim::operator=(Claim &&other) noexcept
{
	if (this != &other) {
		// The claim held so far must end before its device and handle are overwritten, as end()
		// needs both.
		end();
		device_ = std::move(other.device_);
		handle_ = other.handle_;
		pin_ = other.pin_;
		owner_ = std::move(other.owner_);
		onDestruction_ = other.onDestruction_;
		joined_ = other.joined_;
		active_ = std::exchange(other.active_, false);
	}
	return *this;
}

std::uint32_t Claim::detach() noexcept
{
	// Nothing is cancelled: the caller takes over the handle. active_ is not tested, so an
	// inactive claim still returns its old number.
	active_ = false;
	return handle_;
}

void Claim::cancel()
{
	// If this throws, active_ stays set and the destructor may still try to cancel. Unlike end(),
	// an explicit cancel also ends a joined claim.
	device().cancel(handle_);
	active_ = false;
}

void Claim::end() noexcept
{
	if (!active_)
		return;
	active_ = false;
	if (onDestruction_ != OnDestruction::cancel || joined_)
		return;
	// The call goes to device_ directly: active_ is already false, so device() would throw inside
	// a noexcept function and terminate the program.
	std::uint32_t handle = handle_;
	// A destructor must not throw; a claim already ended by another
	// holder answers EPERM here, which is no fault of this one.
	(void)device_.ioctl(QK_GPIO_CANCEL_REQUEST, &handle);
}

const Device &Claim::device() const
{
	if (!active_)
		throw std::logic_error("the claim of handle " +
				       base::hex(handle_) +
				       " was moved, detached or cancelled");
	return device_;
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

std::uint32_t Claim::readGroup() const
{
	return device().readGroup(handle_);
}

void Claim::writeGroup(std::uint32_t value) const
{
	device().writeGroup(handle_, value);
}

EdgeWatch Claim::watchEdges(const EdgeWatchOptions &options) const
{
	GpioWatchRequest request = detail::edgeWatchRequest(handle_, options);
	return device().watchEdges(request);
}

void Claim::setBias(Bias bias) const
{
	device().setBias(handle_, bias);
}

} // namespace qkgpio
