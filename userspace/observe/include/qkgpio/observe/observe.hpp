// SPDX-License-Identifier: MIT
#pragma once

// What a program on the board sees of QkGpio besides the device: the kernel
// log and the gpiolib trace events.
#include "qkgpio/observe/gpio_event.hpp"
#include "qkgpio/observe/gpio_trace.hpp"
#include "qkgpio/observe/kernel_log.hpp"
#include "qkgpio/observe/timing_diagram.hpp"
