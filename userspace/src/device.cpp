// SPDX-License-Identifier: MIT
#include "qkgpio/device.hpp"

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/ioctl.h>

#include "device_file.hpp"
#include "qkgpio/base/hex.hpp"
#include "qkgpio/base/hex_bytes.hpp"
#include "qkgpio/base/unique_fd.hpp"
#include "qkgpio/claim.hpp"
#include "qkgpio/error.hpp"
#include "qkgpio/raw.hpp"
#include "refusal.hpp"

namespace qkgpio {
namespace detail {

// Carries out pin operations as ioctl commands on a DeviceBackend, by default a DeviceFile opened
// from a path. Device packs arguments into the request structures and hands out Claim objects that
// share its backend. A negative result is an errno with its sign changed; refuseRequest() and
// refuseHandle() turn it into an exception, and read the claims listing to find out why the module
// said no. That listing is taken after the refusal, so it may already differ from what the module
// saw.
DeviceFile::DeviceFile(const std::string &path)
	: fd_(base::UniqueFd::open(path, O_RDWR)), path_(path)
{
}

long DeviceFile::ioctl(unsigned long command, void *argument) noexcept
{
	// errno is folded into the result at once, so that callers need not read it after other calls
	// may have changed it.
	const int result = ::ioctl(fd_.get(), command, argument);
	return result < 0 ? -errno : result;
}

std::vector<ClaimInfo> DeviceFile::claims()
{
	return readClaimListing();
}

} // namespace detail

DeviceBackend::~DeviceBackend() = default;

int DeviceBackend::fd() const noexcept
{
	// The answer of a backend that has no file descriptor to offer and does not override this.
	return -1;
}

namespace {

using base::hex;
using base::quoted;
using detail::throwRefusal;

std::string commandName(unsigned long code)
{
	switch (code) {
	case QK_GPIO_REQUEST:
		return "request";
	case QK_GPIO_CANCEL_REQUEST:
		return "cancel";
	case QK_GPIO_DIRECTION_GET:
		return "direction query";
	case QK_GPIO_DIRECTION_SET:
		return "direction change";
	case QK_GPIO_READ:
		return "read";
	case QK_GPIO_WRITE:
		return "write";
	case QK_GPIO_GROUP_READ:
		return "group read";
	case QK_GPIO_GROUP_WRITE:
		return "group write";
	case QK_GPIO_PRINT:
		return "print";
	case QK_GPIO_CLEAR:
		return "clear";
	case QK_GPIO_WRITE_AUDIO_AMPLIFIER:
		return "amplifier pulse train";
	}
	return "command " + hex(static_cast<std::uint32_t>(code));
}

// The module answers EPERM (and, to a request, ENOMEM) and nothing else:
// another errno comes from a file that is not the module's device (ENOTTY
// from /dev/null) or from the system, and is no refusal.
[[noreturn]] void failThrough(const DeviceBackend &file,
			      const std::string &what, int error)
{
	throw std::system_error(error, std::generic_category(),
				what + " through " + file.path());
}

// GPIO3_B5 for a pin, GPIO5_0 for numbers that name none.
std::string pinText(std::uint32_t group, std::uint32_t num)
{
	const Pin pin{group, num};
	if (pin.valid())
		return pin.muxName();
	return "GPIO" + std::to_string(group) + "_" + std::to_string(num);
}

// The result points into claims and is valid only while that vector lives unchanged.
const ClaimInfo *findHandle(const std::vector<ClaimInfo> &claims,
			    std::uint32_t handle)
{
	for (const auto &claim : claims)
		if (claim.handle == handle)
			return &claim;
	return nullptr;
}

} // namespace

Device::Device(const std::string &path)
	: file_(std::make_shared<detail::DeviceFile>(path))
{
}

Device::Device(std::shared_ptr<DeviceBackend> backend)
	: file_(std::move(backend))
{
	// Refused at construction, so that a null file_ later on can only mean a Device that was moved
	// from.
	if (!file_)
		throw std::invalid_argument("qkgpio::Device without a backend");
}

Device::~Device() = default;
Device::Device(Device &&other) noexcept = default;
Device &Device::operator=(Device &&other) noexcept = default;

DeviceBackend &Device::file() const
{
	if (!file_)
		throw std::logic_error("qkgpio::Device was moved from");
	return *file_;
}

int Device::fd() const noexcept
{
	return file_ ? file_->fd() : -1;
}

long Device::ioctl(unsigned long command, void *argument) const noexcept
{
	// This function is noexcept and also serves Claim's destructor, so a moved-from Device answers
	// -EBADF here where file() would throw.
	return file_ ? file_->ioctl(command, argument) : -EBADF;
}

std::vector<ClaimInfo> Device::claims() const
{
	return file().claims();
}

std::vector<ClaimInfo> Device::claims(const ClaimFilter &filter) const
{
	return filterClaims(claims(), filter);
}

void Device::set(Pin pin, std::string_view owner, Level level,
		 std::uint32_t demuxCtrlMask) const
{
	// OnDestruction::cancel covers the failing path: if setDirection() throws, the claim's
	// destructor still gives the pin back, unless the claim was joined.
	Claim claim = this->claim(pin, owner, demuxCtrlMask,
				  OnDestruction::cancel);
	claim.setDirection(Direction::output, level);
	// On success the cancel is explicit, so that its failure reaches the caller, which the
	// destructor would swallow. A joined claim belongs to an earlier holder and is left in place.
	if (!claim.joined())
		claim.cancel();
}

Level Device::get(Pin pin, std::string_view owner,
		  std::uint32_t demuxCtrlMask) const
{
	Claim claim = this->claim(pin, owner, demuxCtrlMask,
				  OnDestruction::cancel);
	// The direction is not touched, so an output reads back without being switched to an input.
	const Level level = claim.read();
	if (!claim.joined())
		claim.cancel();
	return level;
}

void Device::sendAmplifierPulses(Pin pin, std::string_view owner,
				 std::uint32_t count,
				 std::uint32_t demuxCtrlMask) const
{
	Claim claim = this->claim(pin, owner, demuxCtrlMask,
				  OnDestruction::cancel);
	// Only an input is switched, and it starts low; a line that is already an output keeps its
	// level until the pulses begin.
	if (claim.direction() == Direction::input)
		claim.setDirection(Direction::output, Level::low);
	claim.sendAmplifierPulses(count);
	if (!claim.joined())
		claim.cancel();
}

Claim Device::claim(Pin pin, std::string_view owner,
		    std::uint32_t demuxCtrlMask,
		    OnDestruction onDestruction) const
{
	if (!pin.valid())
		throw std::invalid_argument(
			"not a pin: GPIO" + std::to_string(pin.group) + "_" +
			std::to_string(pin.num));
	if (owner.size() > maxOwnerLength)
		throw std::invalid_argument(
			"owner name longer than " +
			std::to_string(maxOwnerLength) + " bytes: " +
			quoted(owner));
	GpioRequestInfo info{};
	info.group = pin.group;
	info.num = pin.num;
	// copy() writes no terminator; the zeros from info{} follow the name. The length check above
	// keeps the copy within maxOwnerLength.
	owner.copy(info.aOwnerName, owner.size());
	info.DemuxCtrlMask = demuxCtrlMask;
	// A handle that the listing showed before the request belongs to a
	// claim that the request joined; a listing that cannot be read tells
	// nothing, and the claim counts as joined, so that no scope ends it.
	std::optional<std::vector<ClaimInfo>> before;
	try {
		// The listing must be read before the request: afterwards the new claim would appear in it
		// too, and each claim would look joined.
		before = claims();
	} catch (const std::system_error &) {
	}
	const std::uint32_t handle = request(info);
	const bool joined = !before || findHandle(*before, handle) != nullptr;
	return Claim(share(), handle, pin, std::string(owner), onDestruction,
		     joined);
}

Claim Device::adopt(std::uint32_t handle, OnDestruction onDestruction) const
{
	if (handle == 0)
		throw std::system_error(EINVAL, std::generic_category(),
					"0x0 is never a handle");
	const auto listing = claims();
	const ClaimInfo *claim = findHandle(listing, handle);
	if (!claim)
		throw Error(Errc::noSuchClaim, 0,
			    "no claim has handle " + hex(handle));
	// Passing joined as false lets onDestruction decide: with OnDestruction::cancel, the adopted
	// claim ends with its scope although it was made elsewhere.
	return Claim(share(), handle, claim->pin, claim->owner, onDestruction,
		     false);
}

std::uint32_t Device::request(GpioRequestInfo &info) const
{
	// On success the module has written the handle into info, so the structure serves for input
	// and output.
	const long result = ioctl(QK_GPIO_REQUEST, &info);
	if (result >= 0)
		return info.handle;
	const int error = static_cast<int>(-result);
	if (error != EPERM && error != ENOMEM)
		failThrough(file(), "request of " + pinText(info.group, info.num),
			    error);
	refuseRequest(info, error);
}

void Device::cancel(std::uint32_t handle) const
{
	const long result = ioctl(QK_GPIO_CANCEL_REQUEST, &handle);
	if (result < 0)
		refuseHandle(QK_GPIO_CANCEL_REQUEST, handle,
			     static_cast<int>(-result));
}

std::uint32_t Device::query(unsigned long code, std::uint32_t handle) const
{
	GpioValueInfo info{handle, 0};
	const long result = ioctl(code, &info);
	if (result < 0)
		refuseHandle(code, handle, static_cast<int>(-result));
	// This answer is not negative and would pass for success, with a value that means nothing. EIO
	// stands for it, so that refuseHandle() can tell it from EPERM.
	if (result == QK_GPIO_QUERY_FAILED)
		refuseHandle(code, handle, EIO);
	return info.value;
}

void Device::handleCommand(unsigned long code, std::uint32_t handle,
			   std::uint32_t value) const
{
	GpioValueInfo info{handle, value};
	const long result = ioctl(code, &info);
	if (result < 0)
		refuseHandle(code, handle, static_cast<int>(-result));
}

long Device::command(unsigned long code, void *argument) const
{
	// Called before the ioctl so that a moved-from Device gives the logic_error of file() and not
	// a system error for EBADF.
	const DeviceBackend &open = file();
	const long result = ioctl(code, argument);
	if (result < 0)
		failThrough(open, commandName(code), static_cast<int>(-result));
	return result;
}

Direction Device::direction(std::uint32_t handle) const
{
	// Only an exact 1 is an output; any other value reads as an input.
	return query(QK_GPIO_DIRECTION_GET, handle) == 1 ? Direction::output
							 : Direction::input;
}

void Device::setDirection(std::uint32_t handle, Direction direction,
			  Level level) const
{
	// Byte 0 of value is the direction, byte 1 the level of an output.
	const std::uint32_t value =
		(direction == Direction::output ? 1u : 0u) |
		(level == Level::high ? 1u << 8 : 0u);
	// An output at high level is sent as 0x101, an output at low level as 0x1.
	handleCommand(QK_GPIO_DIRECTION_SET, handle, value);
}

Level Device::read(std::uint32_t handle) const
{
	return query(QK_GPIO_READ, handle) == 1 ? Level::high : Level::low;
}

void Device::write(std::uint32_t handle, Level level) const
{
	handleCommand(QK_GPIO_WRITE, handle, level == Level::high ? 1u : 0u);
}

std::uint32_t Device::readGroup(std::uint32_t handle) const
{
	GpioValueInfo info{handle, 0};
	// Does not go through query(), so a result of QK_GPIO_QUERY_FAILED is not treated as a failure
	// here.
	const long result = ioctl(QK_GPIO_GROUP_READ, &info);
	if (result < 0)
		refuseHandle(QK_GPIO_GROUP_READ, handle,
			     static_cast<int>(-result));
	return info.value;
}

void Device::writeGroup(std::uint32_t handle, std::uint32_t value) const
{
	handleCommand(QK_GPIO_GROUP_WRITE, handle, value);
}

void Device::sendAmplifierPulses(std::uint32_t handle,
				 std::uint32_t count) const
{
	handleCommand(QK_GPIO_WRITE_AUDIO_AMPLIFIER, handle, count);
}

void Device::print() const
{
	std::uint32_t unused = 0;
	command(QK_GPIO_PRINT, &unused);
}

void Device::clear() const
{
	std::uint32_t unused = 0;
	command(QK_GPIO_CLEAR, &unused);
}

void Device::refuseRequest(const GpioRequestInfo &info, int error) const
{
	const Pin pin{info.group, info.num};
	// Ruled out before the listing is read, since no claim can explain a pin that does not exist.
	if (!pin.valid())
		throwRefusal(Errc::refused, error,
			     pinText(info.group, info.num) + " is not a pin");
	const std::string name = pin.muxName();
	if (error == ENOMEM)
		throwRefusal(Errc::moduleFailure, error,
			     "the module ran out of memory for the claim of " +
				     name);
	std::vector<ClaimInfo> listing;
	try {
		listing = claims();
	} catch (const std::exception &unreadable) {
		// An unreadable listing must not hide the refusal itself, so the error is still thrown,
		// with the reason for the missing detail in its text.
		throwRefusal(Errc::refused, error,
			     "cannot claim " + name + " (" + unreadable.what() +
				     ")");
	}
	for (const auto &claim : listing) {
		if (claim.pin != pin)
			continue;
		// A cancelled claim can keep its pin while an operation on it is still running, so it is
		// reported as the holder, but with its own message.
		if (claim.ended)
			throwRefusal(Errc::pinHeld, error,
				     name + " is held by the cancelled claim " +
					     hex(claim.handle) + " of " +
					     quoted(claim.owner) +
					     " until its operation ends",
				     claim);
		throwRefusal(Errc::pinHeld, error,
			     name + " is held by " + quoted(claim.owner) +
				     " (handle " + hex(claim.handle) + ")",
			     claim);
	}
	throwRefusal(Errc::pinMuxRefused, error,
		     "no claim holds " + name +
			     ": the pin-mux module refused it, or its line is "
			     "held outside QkGpio");
}

void Device::refuseHandle(unsigned long code, std::uint32_t handle,
			  int error) const
{
	// EIO stands for the module's answer of 2.
	if (error != EPERM && error != EIO)
		failThrough(file(), commandName(code) + " of handle " + hex(handle),
			    error);
	// Group access is explained by the command alone, without the listing, so a wrong handle gets
	// this message too.
	if (code == QK_GPIO_GROUP_READ || code == QK_GPIO_GROUP_WRITE)
		throwRefusal(Errc::groupAccessRefused, error,
			     "group reads and writes are refused in gpiolib "
			     "mode");
	std::vector<ClaimInfo> listing;
	try {
		listing = claims();
	} catch (const std::exception &unreadable) {
		throwRefusal(Errc::refused, error,
			     commandName(code) + " of handle " + hex(handle) +
				     " refused (" + unreadable.what() + ")");
	}
	const ClaimInfo *claim = findHandle(listing, handle);
	// The checks run from the handle to the line: unknown handle, ended claim, wrong direction,
	// and only then a failure of the module. Each relies on those before it.
	if (!claim)
		throwRefusal(Errc::noSuchClaim, error,
			     "no claim has handle " + hex(handle));
	const std::string name = claim->pin.muxName();
	if (claim->ended)
		throwRefusal(Errc::noSuchClaim, error,
			     "the claim " + hex(handle) + " of " + name +
				     " was cancelled",
			     *claim);
	if (code == QK_GPIO_WRITE || code == QK_GPIO_WRITE_AUDIO_AMPLIFIER) {
		GpioValueInfo info{handle, 0};
		// Uses ioctl() and not query(), because a failing query() would call refuseHandle() again
		// and replace the error being reported. A result of 0 means input; any other answer falls
		// through to the general failure.
		if (ioctl(QK_GPIO_DIRECTION_GET, &info) == 0)
			throwRefusal(Errc::lineIsInput, error,
				     name + " is an input", *claim);
	}
	throwRefusal(Errc::moduleFailure, error,
		     "the module could not serve the " + commandName(code) +
			     " of " + name + " (handle " + hex(handle) + ")",
		     *claim);
}

} // namespace qkgpio
