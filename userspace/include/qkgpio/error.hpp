// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <type_traits>

#include "qkgpio/claim_info.hpp"
#include "qkgpio/export.hpp"

namespace qkgpio {

// What the module refused, told apart with the claims listing: the module
// answers EPERM for most of these.
enum class Errc {
	// Another owner's claim holds the pin.
	pinHeld = 1,
	// No claim has the handle (never made, cancelled, or cleared).
	noSuchClaim,
	// Writing or pulsing needs an output; the line is an input.
	lineIsInput,
	// No claim holds the pin, yet the request was refused: the pin-mux
	// module refused it, or the line is held outside QkGpio.
	pinMuxRefused,
	// Group reads and writes are refused in gpiolib mode.
	groupAccessRefused,
	// The module could not serve the call (out of memory, or an answer
	// of 2 on a claim that exists).
	moduleFailure,
	// Refused, and the listing cannot say why (it could not be read).
	refused,
	// Edges are watched on an input only; the line is an output.
	lineIsOutput,
	// The line's controller gives no interrupt for it: no edge events.
	noInterrupt,
	// The claim has as many edge watches as it may have.
	tooManyWatches,
	// The line's controller cannot set the bias asked for.
	biasNotSupported,
	// The module refused the command's settings (edges, debounce, queue
	// size, bias value).
	invalidSettings,
	// The module does not know the command: it predates it.
	unknownCommand,
	// The line is watched with another debounce period: the watches of
	// a line share one.
	debounceInUse,
};

QKGPIO_API const std::error_category &category() noexcept;
QKGPIO_API std::error_code make_error_code(Errc code) noexcept;

// A failure of a module command. code() is in category(); the errno of the
// failed call stays in errnoCode() (EIO stands for an answer of 2, which
// the module gives as a result, not an errno; 0 when the library refused
// before any command, as Device::adopt() does). explanation() says what
// the claims listing showed, e.g. "GPIO3_B5 is held by 'audio' (handle
// 0x1)"; what() adds the errno's message and number, when there is one.
class QKGPIO_API Error : public std::system_error {
public:
	Error(Errc code, int errnoValue, std::string explanation,
	      std::optional<ClaimInfo> claim = std::nullopt);

	const char *what() const noexcept override { return text_.c_str(); }
	std::error_code errnoCode() const noexcept;
	const std::string &explanation() const noexcept
	{
		return explanation_;
	}
	// The claim of the listing that the explanation names, if any.
	const std::optional<ClaimInfo> &claim() const noexcept { return claim_; }

private:
	int errno_;
	std::string explanation_;
	std::optional<ClaimInfo> claim_;
	std::string text_;
};

// A refusal by the module itself, which answers EPERM (errnoCode()): the
// pin is held, no claim has the handle, the line is an input, the pin-mux
// module said no. It is an Error, and its own type, so that a caller can
// tell it from a missing permission: EACCES, from opening the device as a
// user outside its group, is a plain std::system_error of the generic
// category, as every failure of the system is.
class QKGPIO_API Refused : public Error {
public:
	using Error::Error;
};

} // namespace qkgpio

template <>
struct std::is_error_code_enum<qkgpio::Errc> : std::true_type {};
