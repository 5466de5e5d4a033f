// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "qkgpio/device.hpp"
#include "qkgpio/edge_watch.hpp"
#include "qkgpio/export.hpp"
#include "qkgpio/line.hpp"
#include "qkgpio/pin.hpp"

namespace qkgpio {

// A standing claim of one line, named by its handle, made or joined by
// Device::claim(), or taken over by Device::adopt(). It shares the open
// device, so the Device it came from may be moved or destroyed.
//
// The end of its scope: destroying it cancels the claim only when
// OnDestruction::cancel was asked for, and then only when the request made
// the claim. A claim of the same pin and owner that stood before the
// request, which the request joined (claims are shared by pin and owner),
// stays standing for its other holders: joined() says which. detach()
// lets go without cancelling; cancel() cancels for every holder, whatever
// joined() says. Move-only; a moved-from Claim is inactive, and the
// operations of an inactive Claim throw std::logic_error.
class Claim {
public:
	QKGPIO_API ~Claim();
	QKGPIO_API Claim(Claim &&other) noexcept;
	QKGPIO_API Claim &operator=(Claim &&other) noexcept;
	Claim(const Claim &) = delete;
	Claim &operator=(const Claim &) = delete;

	std::uint32_t handle() const noexcept { return handle_; }
	const Pin &pin() const noexcept { return pin_; }
	// The owner name as requested (or as listed, for an adopted claim).
	const std::string &owner() const noexcept { return owner_; }
	OnDestruction onDestruction() const noexcept { return onDestruction_; }
	// Whether the claim stood before the request that gave this object
	// (its handle was in the claims listing read just before), so that
	// the request joined it rather than made it; also when that listing
	// could not be read. The destructor never cancels a joined claim.
	bool joined() const noexcept { return joined_; }
	// False once moved from, detached or cancelled.
	bool active() const noexcept { return active_; }

	// Lets go of the claim without cancelling it, whatever onDestruction
	// says: the claim stands past this object, which becomes inactive.
	// Returns the handle, by which the claim can be adopted again.
	QKGPIO_API std::uint32_t detach() noexcept;
	// Cancels now, for every holder, whatever joined() says, and makes
	// this object inactive. A failure throws, as Device::cancel() does,
	// and leaves the object active, so that it may try again (the
	// destructor, which may not throw, ignores its own failure).
	QKGPIO_API void cancel();

	QKGPIO_API Direction direction() const;
	QKGPIO_API void setDirection(Direction direction,
				     Level level = Level::low) const;
	QKGPIO_API Level read() const;
	QKGPIO_API void write(Level level) const;
	// 0 only drives the line low; the module sends 4 for any count above
	// 4.
	QKGPIO_API void sendAmplifierPulses(std::uint32_t count) const;
	// The group read and write of the claim's group (refused in gpiolib
	// mode).
	QKGPIO_API std::uint32_t readGroup() const;
	QKGPIO_API void writeGroup(std::uint32_t value) const;

	// Edge events of the line, which must be an input, until the claim
	// ends: see EdgeWatch. Options out of their range throw
	// std::invalid_argument; refusals throw Error, as
	// Device::watchEdges() does.
	[[nodiscard]] QKGPIO_API EdgeWatch
	watchEdges(const EdgeWatchOptions &options = {}) const;
	// Sets the line's bias; Errc::biasNotSupported when its controller
	// cannot, and the line is left as it was.
	QKGPIO_API void setBias(Bias bias) const;

private:
	friend class Device;
	Claim(Device device, std::uint32_t handle, Pin pin, std::string owner,
	      OnDestruction onDestruction, bool joined) noexcept;
	const Device &device() const;
	void end() noexcept;

	Device device_;
	std::uint32_t handle_;
	Pin pin_;
	std::string owner_;
	OnDestruction onDestruction_;
	bool joined_;
	bool active_;
};

} // namespace qkgpio
