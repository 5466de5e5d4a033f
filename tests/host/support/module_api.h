// SPDX-License-Identifier: GPL-2.0
#pragma once

/*
 * The module's functions, as the tests call them: the module is C, so its
 * headers are read with C linkage here, and only here.
 */
extern "C" {
#include "gpio_claim.h"
#include "gpio_claim_events.h"
#include "gpio_claim_list.h"
#include "gpio_demux.h"
#include "gpio_handles.h"
#include "gpio_line.h"
#include "gpio_watch.h"
#include "gpio_pin.h"
#include "gpio_request_mgr.h"
#include "gpio_request_node.h"
#include "qk_demux.h"
#include "qk_gpio.h"
#include "qk_gpio_ioctl.h"
#include "qk_gpio_trace.h"
#include "registry_access.h"
}
