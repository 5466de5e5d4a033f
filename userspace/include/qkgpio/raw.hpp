// SPDX-License-Identifier: MIT
#pragma once

// The module's raw ABI, for Device's low-level layer (Device::ioctl() and
// Device::request()): the records GpioRequestInfo and GpioValueInfo, the
// command codes and the limits, as the kernel's own header <qk_gpio.h>
// defines them. The library's other headers leave it out, so that their
// includers get none of its records and macros; include this one to use
// the layer.
#include <qk_gpio.h>

#include "qkgpio/device.hpp"
#include "qkgpio/pin.hpp"

static_assert(qkgpio::Pin::groupCount == QK_GPIO_GROUP_COUNT);
static_assert(qkgpio::Pin::linesPerGroup == QK_GPIO_LINES_PER_GROUP);
static_assert(qkgpio::Pin::lineCount == QK_GPIO_LINE_COUNT);
static_assert(qkgpio::Pin::linesPerBank == QK_GPIO_LINES_PER_BANK);
static_assert(qkgpio::Device::maxOwnerLength == QK_GPIO_OWNER_NAME_LEN - 1);
