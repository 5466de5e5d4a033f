#pragma once

#include <cstdint>
#include <string>

#include "qkgpio/device.hpp"
#include "qkgpio/line.hpp"
#include "qkgpio/pin.hpp"

namespace qkgpio {

// A standing claim of one line, named by its handle, made by
// Device::claim(). It shares the open device, so the Device it came from
// may be moved or destroyed. Destroying it cancels the claim only when
// OnDestruction::cancel was asked for at claim time (see OnDestruction).
// Move-only; a moved-from Claim is inactive, and the operations of an
// inactive Claim throw std::logic_error.
class Claim {
public:
	~Claim();
	Claim(Claim &&other) noexcept;
	Claim &operator=(Claim &&other) noexcept;
	Claim(const Claim &) = delete;
	Claim &operator=(const Claim &) = delete;

	std::uint32_t handle() const noexcept { return handle_; }
	const Pin &pin() const noexcept { return pin_; }
	// The owner name as requested.
	const std::string &owner() const noexcept { return owner_; }
	OnDestruction onDestruction() const noexcept { return onDestruction_; }
	// False once moved from, released or cancelled.
	bool active() const noexcept { return active_; }

	// Keeps the claim standing past this object; returns its handle.
	std::uint32_t release() noexcept;
	// Cancels now, for every holder, and reports a failure, unlike the
	// destructor.
	void cancel();

	Direction direction() const;
	void setDirection(Direction direction, Level level = Level::low) const;
	Level read() const;
	void write(Level level) const;
	void sendAmplifierPulses(std::uint32_t count) const;

private:
	friend class Device;
	Claim(Device device, std::uint32_t handle, Pin pin, std::string owner,
	      OnDestruction onDestruction) noexcept;
	const Device &device() const;
	void end() noexcept;

	Device device_;
	std::uint32_t handle_;
	Pin pin_;
	std::string owner_;
	OnDestruction onDestruction_;
	bool active_;
};

} // namespace qkgpio
