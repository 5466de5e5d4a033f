// SPDX-License-Identifier: MIT
#include "qkgpio/version.hpp"

namespace qkgpio {

std::string_view version() noexcept
{
	return QKGPIO_VERSION;
}

} // namespace qkgpio
