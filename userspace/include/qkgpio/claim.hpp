#pragma once

#include <cstdint>

#include "qkgpio/line.hpp"

namespace qkgpio {

class Device;

// A standing claim of one line, named by its handle. Destroying it cancels
// the claim unless it was released. Claims are shared: a second request of
// the same pin and owner yields the same handle, and the first cancel ends
// the claim for all holders. The Device must outlive the claim.
class Claim {
public:
	Claim(const Device &device, std::uint32_t handle) noexcept;
	~Claim();
	Claim(Claim &&other) noexcept;
	Claim &operator=(Claim &&other) noexcept;
	Claim(const Claim &) = delete;
	Claim &operator=(const Claim &) = delete;

	std::uint32_t handle() const noexcept { return handle_; }
	bool active() const noexcept { return device_ != nullptr; }

	// Keeps the claim standing past this object; returns its handle.
	std::uint32_t release() noexcept;
	// Cancels now and reports a failure, unlike the destructor.
	void cancel();

	Direction direction() const;
	void setDirection(Direction direction, Level level = Level::low) const;
	Level read() const;
	void write(Level level) const;
	void sendAmplifierPulses(std::uint32_t count) const;

private:
	const Device &device() const;
	void cancelQuietly() noexcept;

	const Device *device_;
	std::uint32_t handle_;
};

} // namespace qkgpio
