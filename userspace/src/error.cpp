// SPDX-License-Identifier: MIT
#include "qkgpio/error.hpp"
#include "refusal.hpp"

#include <cerrno>
#include <utility>

namespace qkgpio {
namespace {

// Makes the library's error codes usable as std::error_code and builds the exceptions that report
// a refusal. make_error_code ties an Errc to the one Category instance, whose message() gives its
// general text. Error adds the errno and an explanation of the single case, and throwRefusal picks
// the exception's type by that errno.
class Category : public std::error_category {
public:
	const char *name() const noexcept override { return "qkgpio"; }

	std::string message(int code) const override
	{
		switch (static_cast<Errc>(code)) {
		case Errc::pinHeld:
			return "the pin is held by another claim";
		case Errc::noSuchClaim:
			return "no claim has this handle";
		case Errc::lineIsInput:
			return "the line is an input";
		case Errc::pinMuxRefused:
			return "the pin-mux module refused the pin";
		case Errc::groupAccessRefused:
			return "group access is refused in gpiolib mode";
		case Errc::moduleFailure:
			return "the module could not serve the call";
		case Errc::refused:
			return "refused by the module";
		case Errc::lineIsOutput:
			return "the line is an output";
		case Errc::noInterrupt:
			return "the line has no interrupt";
		case Errc::tooManyWatches:
			return "the claim has as many watches as it may have";
		case Errc::biasNotSupported:
			return "the line's controller cannot set the bias";
		case Errc::invalidSettings:
			return "the module refused the settings";
		case Errc::unknownCommand:
			return "the module does not know the command";
		case Errc::debounceInUse:
			return "the line is watched with another debounce period";
		}
		// Reached by a number that is no enumerator, since a std::error_code can carry any int.
		return "unknown qkgpio error " + std::to_string(code);
	}
};

} // namespace

const std::error_category &category() noexcept
{
	// Error categories are compared by address, so a second instance would make equal codes
	// differ.
	static const Category instance;
	return instance;
}

std::error_code make_error_code(Errc code) noexcept
{
	return {static_cast<int>(code), category()};
}

// The base class copies explanation before it is moved into explanation_. text_ is copied from
// explanation_, so the class must declare explanation_ first: members are initialised in the order
// of their declaration.
Error::Error(Errc code, int errnoValue, std::string explanation,
	     std::optional<ClaimInfo> claim)
	: std::system_error(make_error_code(code), explanation),
	  errno_(errnoValue), explanation_(std::move(explanation)),
	  claim_(std::move(claim)), text_(explanation_)
{
	// An errno of 0 means there is none to tell, and the text is the explanation alone.
	if (errno_ != 0)
		text_ += ": " + errnoCode().message() + " (errno " +
			 std::to_string(errno_) + ")";
}

std::error_code Error::errnoCode() const noexcept
{
	// The generic category lets a caller compare this with std::errc, while code() holds the Errc.
	return {errno_, std::generic_category()};
}

void detail::throwRefusal(Errc code, int errnoValue, std::string explanation,
			  std::optional<ClaimInfo> claim)
{
	if (errnoValue == EPERM)
		throw Refused(code, errnoValue, std::move(explanation),
			      std::move(claim));
	throw Error(code, errnoValue, std::move(explanation), std::move(claim));
}

} // namespace qkgpio
