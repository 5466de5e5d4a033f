// SPDX-License-Identifier: MIT
// Every public header, compiled as C++17: an application that includes
// them need not be C++20. What C++17 lacks, the headers declare for
// themselves (operator!= beside each operator==).
#include "qkgpio/qkgpio.hpp"
#include "qkgpio/raw.hpp"

namespace {

[[maybe_unused]] bool compared(const qkgpio::Pin &pin,
			       const qkgpio::ClaimInfo &claim,
			       const qkgpio::ClaimEvent &event)
{
	return pin != claim.pin && claim != event.claim && event != event;
}

} // namespace
