// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qkgpio/claim_filter.hpp"
#include "qkgpio/claim_info.hpp"
#include "qkgpio/device_backend.hpp"
#include "qkgpio/export.hpp"
#include "qkgpio/line.hpp"
#include "qkgpio/pin.hpp"

// The module's request record, defined in <qk_gpio.h>, which
// qkgpio/raw.hpp includes for the callers of Device::request().
struct GpioRequestInfo;
struct GpioWatchRequest;

namespace qkgpio {

class Claim;
class EdgeWatch;

// What destroying a Claim object does to the claim. Claims are shared: a
// request of a pin under the owner name (letter case ignored) of a claim
// that stands joins that claim and gets its handle, from any process, and
// one cancel ends the claim for every holder. So the end of a scope ends
// only what its own request made: a claim of the same pin and owner that
// stood before the request stays standing (Claim::joined()).
enum class OnDestruction {
	keep,	// the claim stands until someone cancels it by handle
	cancel, // the destructor cancels the claim, for every holder, if
		// the request made it; a claim it joined stays
};

// An open file of the control device "qk_gpio". Refusals throw
// qkgpio::Error (a std::system_error) with a code of qkgpio::category()
// that the claims listing told apart, the errno of the failed call, and an
// explanation; those the module answered with EPERM throw its subclass
// qkgpio::Refused. Failures of the system itself throw std::system_error
// carrying errno, in the generic category: the device cannot be opened,
// the listing cannot be read, or the file does not answer as the module
// does (any errno but the module's EPERM and, for a request, ENOMEM: e.g.
// ENOTTY from a file that is not the device). Closing the device cancels
// no claim. Reading the claims and watching them need no Device:
// readClaimListing() and ClaimWatcher read the module's files, which
// anyone may read.
//
// Two layers. The usual one is Claim: claim() makes one, adopt() takes
// one over by its handle, and the line operations are Claim's members.
// Below it, the members that take a handle are the module's commands one
// for one (and ioctl() is the bare call): they stay public as the
// low-level layer, documented below, for callers that hold a handle and
// nothing else, and for tests of the module's own answers. ioctl() and
// request() take the module's raw records and codes: include
// qkgpio/raw.hpp for them.
//
// A Device may be moved or destroyed while claims made through it stand:
// each Claim keeps the open file alive itself.
class Device {
public:
	static constexpr std::string_view defaultPath = "/dev/qk_gpio";
	// The longest owner name, in bytes.
	static constexpr std::size_t maxOwnerLength = 15;

	QKGPIO_API explicit Device(const std::string &path =
					   std::string(defaultPath));
	// A Device over backend instead of the device's file: its commands
	// and claims are the backend's (see qkgpio/device_backend.hpp).
	QKGPIO_API explicit Device(std::shared_ptr<DeviceBackend> backend);
	QKGPIO_API ~Device();
	QKGPIO_API Device(Device &&other) noexcept;
	QKGPIO_API Device &operator=(Device &&other) noexcept;
	Device(const Device &) = delete;
	Device &operator=(const Device &) = delete;

	QKGPIO_API int fd() const noexcept;

	// QK_GPIO_REQUEST of pin for owner. The claims listing, read just
	// before the request, tells whether the request made the claim or
	// joined one that stood (Claim::joined()); a listing that cannot be
	// read tells nothing, and the claim counts as joined. Throws
	// std::invalid_argument for an invalid pin or an owner of more than
	// maxOwnerLength bytes.
	[[nodiscard]] QKGPIO_API Claim claim(Pin pin, std::string_view owner,
					     std::uint32_t demuxCtrlMask = 0,
					     OnDestruction onDestruction =
						     OnDestruction::keep) const;
	// Takes over the standing claim of handle, made by anyone (another
	// process, a kernel caller): its pin and owner come from the claims
	// listing. Makes no request, so the claim gets no further holder; the
	// Claim counts as made (not joined), so that OnDestruction::cancel
	// hands the claim's end to it.
	// Throws std::system_error with EINVAL for handle 0, which is never a
	// handle, and Error with Errc::noSuchClaim (and errnoCode() 0: no
	// command was refused) when the listing has no claim of handle.
	[[nodiscard]] QKGPIO_API Claim adopt(std::uint32_t handle,
					     OnDestruction onDestruction =
						     OnDestruction::keep) const;

	// The one-shot calls by pin and owner: each claims pin for owner
	// (joining that owner's standing claim of it, if any), acts, and
	// cancels the claim again if it made it; a claim that stood before
	// stays, as the end of a Claim's scope leaves it. The claim's errors
	// are claim()'s, the action's those of Claim's member.
	// set(): makes the line an output driving level.
	QKGPIO_API void set(Pin pin, std::string_view owner, Level level,
			    std::uint32_t demuxCtrlMask = 0) const;
	// get(): reads the line's level, its direction left as it was.
	[[nodiscard]] QKGPIO_API Level
	get(Pin pin, std::string_view owner,
	    std::uint32_t demuxCtrlMask = 0) const;
	// sendAmplifierPulses(): the amplifier's pulse train; an input line
	// is made an output driving low first, as the train needs an output.
	QKGPIO_API void sendAmplifierPulses(Pin pin, std::string_view owner,
					    std::uint32_t count,
					    std::uint32_t demuxCtrlMask = 0) const;

	// QK_GPIO_PRINT: lists the registry to the kernel log.
	QKGPIO_API void print() const;
	// QK_GPIO_CLEAR: drops every claim made through the device, and gives
	// back their lines and pin-mux claims.
	QKGPIO_API void clear() const;

	// The module's claims listing, newest first, as readClaimListing()
	// reads it from claimsListingPath (which needs no Device).
	QKGPIO_API std::vector<ClaimInfo> claims() const;
	// The claims of the listing that filter takes, newest first.
	QKGPIO_API std::vector<ClaimInfo> claims(const ClaimFilter &filter) const;

	// The low-level layer: the module's commands by handle.

	// The bare ioctl: the module's result (0, 1, 2) or -errno. It never
	// throws, so that callers can pass any code and any address.
	QKGPIO_API long ioctl(unsigned long command,
			      void *argument) const noexcept;
	// QK_GPIO_REQUEST with the caller's whole record, copied back on
	// success; returns the handle.
	QKGPIO_API std::uint32_t request(GpioRequestInfo &info) const;
	// QK_GPIO_CANCEL_REQUEST.
	QKGPIO_API void cancel(std::uint32_t handle) const;
	// QK_GPIO_DIRECTION_GET and QK_GPIO_DIRECTION_SET.
	QKGPIO_API Direction direction(std::uint32_t handle) const;
	QKGPIO_API void setDirection(std::uint32_t handle, Direction direction,
				     Level level = Level::low) const;
	// QK_GPIO_READ and QK_GPIO_WRITE.
	QKGPIO_API Level read(std::uint32_t handle) const;
	QKGPIO_API void write(std::uint32_t handle, Level level) const;
	// QK_GPIO_GROUP_READ and QK_GPIO_GROUP_WRITE (refused in gpiolib mode).
	QKGPIO_API std::uint32_t readGroup(std::uint32_t handle) const;
	QKGPIO_API void writeGroup(std::uint32_t handle,
				   std::uint32_t value) const;
	// QK_GPIO_WRITE_AUDIO_AMPLIFIER: selects the amplifier mode by a
	// counted pulse train (0 only drives the line low; the module sends
	// 4 for any count above 4).
	QKGPIO_API void sendAmplifierPulses(std::uint32_t handle,
					    std::uint32_t count) const;
	// QK_GPIO_WATCH_EDGES with the caller's whole record, sent as it is
	// and copied back: the watch of the descriptor that it answers.
	// Refusals throw Error with the code of the module's errno (EINVAL
	// invalidSettings, ENOENT noSuchClaim, EBUSY lineIsOutput (or
	// debounceInUse: the line is watched with another debounce period,
	// which every watch of a line shares), ENXIO noInterrupt, ENOSPC tooManyWatches, ENOMEM and EFAULT
	// moduleFailure; EPERM unknownCommand: a module older than the
	// command).
	[[nodiscard]] QKGPIO_API EdgeWatch
	watchEdges(GpioWatchRequest &request) const;
	// QK_GPIO_BIAS_SET; EOPNOTSUPP (a controller that cannot, and the
	// line left as it was) throws Error with Errc::biasNotSupported.
	QKGPIO_API void setBias(std::uint32_t handle, Bias bias) const;

private:
	Device share() const { return Device(file_); }
	DeviceBackend &file() const;

	long command(unsigned long code, void *argument) const;
	std::uint32_t query(unsigned long code, std::uint32_t handle) const;
	void handleCommand(unsigned long code, std::uint32_t handle,
			   std::uint32_t value) const;
	[[noreturn]] void refuseRequest(const GpioRequestInfo &info,
					int error) const;
	[[noreturn]] void refuseHandle(unsigned long code,
				       std::uint32_t handle, int error) const;
	[[noreturn]] void refuseEdgeCommand(unsigned long code,
					    std::uint32_t handle,
					    int error) const;

	std::shared_ptr<DeviceBackend> file_;
};

} // namespace qkgpio
