#pragma once

// The QkGpio client library: include this header only.
#include "qkgpio/claim.hpp"
#include "qkgpio/device.hpp"
#include "qkgpio/line.hpp"
#include "qkgpio/pin.hpp"
