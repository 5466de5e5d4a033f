// SPDX-License-Identifier: MIT
#include "qkgpio/testing/fake_module.hpp"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "fake_backend.hpp"
#include "fake_state.hpp"
#include "fake_hex.hpp"

namespace qkgpio::testing {
namespace {

using detail::hex;

// Implements a test's controls over one FakeState, which is shared by pointer with the backends
// that device() makes, so a control also affects Devices made earlier. Methods that use the
// state's members directly hold its lock while they do; listing() calls the state without taking
// it, as FakeBackend does. Methods given a pin check it before locking, so a pin out of range
// throws std::invalid_argument and leaves the state unchanged.
void checkPin(Pin pin)
{
	if (!pin.valid())
		throw std::invalid_argument(
			"not a pin: GPIO" + std::to_string(pin.group) + "_" +
			std::to_string(pin.num));
}

} // namespace

FakeModule::FakeModule() : state_(std::make_shared<detail::FakeState>()) {}
FakeModule::~FakeModule() = default;
FakeModule::FakeModule(FakeModule &&) noexcept = default;
FakeModule &FakeModule::operator=(FakeModule &&) noexcept = default;

Device FakeModule::device() const
{
	return Device(std::make_shared<detail::FakeBackend>(state_));
}

FakeEvents FakeModule::events() const
{
	const std::lock_guard<std::mutex> held(state_->lock);
	return FakeEvents(state_->openEvents());
}

std::string FakeModule::listing() const
{
	return state_->listing();
}

std::vector<std::string> FakeModule::log() const
{
	const std::lock_guard<std::mutex> held(state_->lock);
	return state_->log;
}

void FakeModule::refusePinMux(Pin pin, bool refuse)
{
	checkPin(pin);
	const std::lock_guard<std::mutex> held(state_->lock);
	if (refuse)
		state_->refusedLines.insert(pin.globalLine());
	else
		state_->refusedLines.erase(pin.globalLine());
}

std::uint32_t FakeModule::kernelClaim(Pin pin, std::string_view owner,
				      int kind, std::uint32_t mask)
{
	checkPin(pin);
	GpioRequestInfo info{};
	info.group = pin.group;
	info.num = pin.num;
	// Copies at most one byte less than the field holds, and info starts zeroed, so the name ends
	// in a null byte; a longer owner is cut short.
	owner.copy(info.aOwnerName,
		   std::min(owner.size(), sizeof(info.aOwnerName) - 1));
	info.DemuxCtrlMask = mask;
	const std::lock_guard<std::mutex> held(state_->lock);
	if (state_->request(info, kind) != 0)
		throw std::system_error(EPERM, std::generic_category(),
					"the kernel caller's claim of " +
						pin.muxName() + " was refused");
	return info.handle;
}

void FakeModule::pull(Pin pin, Level level)
{
	checkPin(pin);
	const std::lock_guard<std::mutex> held(state_->lock);
	state_->line(pin).pulled = level;
}

Direction FakeModule::direction(Pin pin) const
{
	checkPin(pin);
	const std::lock_guard<std::mutex> held(state_->lock);
	return state_->line(pin).output ? Direction::output : Direction::input;
}

Level FakeModule::level(Pin pin) const
{
	checkPin(pin);
	const std::lock_guard<std::mutex> held(state_->lock);
	const detail::FakeLine &line = state_->line(pin);
	// The two levels are kept apart: pull() on an output does not show here until the line is an
	// input again.
	return line.output ? line.driven : line.pulled;
}

bool FakeModule::requested(Pin pin) const
{
	checkPin(pin);
	const std::lock_guard<std::mutex> held(state_->lock);
	return state_->line(pin).requested;
}

void FakeModule::recordLevels(Pin pin)
{
	checkPin(pin);
	const std::lock_guard<std::mutex> held(state_->lock);
	// Starts an empty recording, so a second call drops the levels gathered before.
	state_->line(pin).recorded.emplace();
}

std::vector<Level> FakeModule::levelsSet(Pin pin) const
{
	checkPin(pin);
	const std::lock_guard<std::mutex> held(state_->lock);
	const auto &recorded = state_->line(pin).recorded;
	if (!recorded)
		throw std::logic_error("the levels of " + pin.muxName() +
				       " are not recorded: call "
				       "recordLevels() first");
	return *recorded;
}

void FakeModule::failQueries(Pin pin, bool fail)
{
	checkPin(pin);
	const std::lock_guard<std::mutex> held(state_->lock);
	state_->line(pin).failing = fail;
}

void FakeModule::hold(std::uint32_t handle)
{
	const std::lock_guard<std::mutex> held(state_->lock);
	detail::FakeRecord *record = state_->findRecord(handle);
	// A cancelled claim can keep its record while an operation holds it, but it takes no new hold.
	if (!record || record->ended)
		throw std::invalid_argument("no claim has handle " +
					    hex(handle));
	++record->holds;
}

void FakeModule::release(std::uint32_t handle)
{
	const std::lock_guard<std::mutex> held(state_->lock);
	detail::FakeRecord *record = state_->findRecord(handle);
	if (!record || record->holds == 0)
		throw std::invalid_argument("no hold on handle " +
					    hex(handle));
	// Holds are counted, and the record goes only when the last one ends after a cancel. With two
	// holds on an ended claim, the first release leaves 1 and keeps the record, the second reaches
	// 0 and forgets it. A claim not cancelled stays.
	if (--record->holds == 0 && record->ended)
		state_->forget(handle, "released");
}

void FakeModule::loseNextEvents(std::uint64_t count)
{
	const std::lock_guard<std::mutex> held(state_->lock);
	// Adds to the losses still due: calls with 2 and then 3 raise toLose by 5.
	state_->toLose += count;
}

} // namespace qkgpio::testing
