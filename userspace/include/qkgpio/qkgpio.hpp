// SPDX-License-Identifier: MIT
#pragma once

// The QkGpio client library: include this header. qkgpio/raw.hpp adds the
// module's raw records and codes, for Device's low-level layer.
#include "qkgpio/claim.hpp"
#include "qkgpio/claim_event.hpp"
#include "qkgpio/claim_filter.hpp"
#include "qkgpio/claim_info.hpp"
#include "qkgpio/claim_watcher.hpp"
#include "qkgpio/device.hpp"
#include "qkgpio/edge_event.hpp"
#include "qkgpio/edge_watch.hpp"
#include "qkgpio/error.hpp"
#include "qkgpio/line.hpp"
#include "qkgpio/pin.hpp"
#include "qkgpio/version.hpp"
#include "qkgpio/wait_until_free.hpp"
