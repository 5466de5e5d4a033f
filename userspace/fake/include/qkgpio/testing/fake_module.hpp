// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qkgpio/device.hpp"
#include "qkgpio/line.hpp"
#include "qkgpio/pin.hpp"
#include "qkgpio/testing/fake_events.hpp"

namespace qkgpio::testing {

namespace detail {
struct FakeState;
}

// The module, in memory, for the tests of an application on a machine
// without the board: device() gives a qkgpio::Device whose commands, claims
// listing, refusals and their explanations are those of the module,
// following its rules:
// - claims are shared by pin and owner (letter case ignored): a second
//   request gets the same handle, and one cancel ends the claim for all; a
//   request of a pin that another owner's claim holds is refused (EPERM),
//   and so is one of a pin out of range or one the pin-mux module refuses
//   (refusePinMux());
// - handles count from 0x1, and a handle is never given twice;
// - a line is an input until made an output; writing to an input, or a
//   pulse train on one, is refused; an input reads what pull() set, an
//   output what it drives; a read or direction query that fails
//   (failQueries()) answers 2, which the library gives as EIO;
// - a claim that an operation holds (hold()) is ended by a cancel but
//   given back only when the hold ends (release()): the listing shows it
//   ended, the events a cancelled record with held=1, then released;
// - clear drops the claims made through the device and keeps those of
//   kernel callers (kernelClaim()) and those an operation holds;
// - every change is an event, numbered without gaps; a reader of events()
//   that fell behind gets a lost record instead (loseNextEvents()).
// Several Devices of one FakeModule share its claims, as processes share
// the board's. Thread-safe. Move-only; the Devices and Claims made keep the
// module's state alive.
class FakeModule {
public:
	FakeModule();
	~FakeModule();
	FakeModule(FakeModule &&) noexcept;
	FakeModule &operator=(FakeModule &&) noexcept;
	FakeModule(const FakeModule &) = delete;
	FakeModule &operator=(const FakeModule &) = delete;

	// A Device over this module, named /dev/qk_gpio in messages.
	Device device() const;
	// A new open events file of this module.
	FakeEvents events() const;
	// The claims listing's text, newest first, as the module writes it.
	std::string listing() const;
	// The kernel log's lines of the print command, oldest first.
	std::vector<std::string> log() const;

	// A test's controls.

	// Has the pin-mux module refuse pin from now on, or grant it again.
	void refusePinMux(Pin pin, bool refuse = true);
	// A claim made by a kernel caller of kind (1: a one-shot setter); its
	// handle. Throws std::system_error with EPERM when refused.
	std::uint32_t kernelClaim(Pin pin, std::string_view owner, int kind = 1,
				  std::uint32_t mask = 0);
	// What the line of pin reads while it is an input.
	void pull(Pin pin, Level level);
	// Whether the line of pin is an output, the level on it, and whether
	// a claim has it requested.
	Direction direction(Pin pin) const;
	Level level(Pin pin) const;
	bool requested(Pin pin) const;
	// Records from now on each level driven on the line of pin: a change
	// to output and each write drive one; a pulse train of n (at most 4)
	// drives low, then high and low n - 1 times, and ends high.
	void recordLevels(Pin pin);
	// The levels recorded, oldest first. Throws std::logic_error unless
	// recordLevels(pin) was called first.
	std::vector<Level> levelsSet(Pin pin) const;
	// Has the read and direction query of pin's line fail (answer 2), or
	// work again.
	void failQueries(Pin pin, bool fail = true);
	// An operation holds the claim of handle, as a pulse train does,
	// until release(handle). Throws std::invalid_argument for a handle
	// that no claim has.
	void hold(std::uint32_t handle);
	void release(std::uint32_t handle);
	// The open events files lose the next count changes: each gets one
	// lost record naming them after the last, as the module's events file
	// gives a reader that fell too far behind.
	void loseNextEvents(std::uint64_t count);

private:
	std::shared_ptr<detail::FakeState> state_;
};

} // namespace qkgpio::testing
