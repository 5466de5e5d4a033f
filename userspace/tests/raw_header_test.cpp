// SPDX-License-Identifier: MIT
// Checked as this file compiles: the library's header hands its includers
// none of the kernel header's records and macros, and qkgpio/raw.hpp gives
// them for the low-level layer (its static_asserts hold the library's
// counts to the module's).
#include "qkgpio/qkgpio.hpp"

#if defined(QK_GPIO_REQUEST) || defined(QK_GPIO_GROUP_COUNT)
#error "qkgpio/qkgpio.hpp hands its includers <qk_gpio.h>"
#endif

#include "qkgpio/raw.hpp"

static_assert(sizeof(GpioRequestInfo::aOwnerName) ==
	      qkgpio::Device::maxOwnerLength + 1);
