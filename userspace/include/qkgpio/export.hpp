// SPDX-License-Identifier: MIT
#pragma once

// libqkgpio.so is built with hidden visibility: what QKGPIO_API marks is
// its public API, and nothing else is exported.
#define QKGPIO_API __attribute__((visibility("default")))
