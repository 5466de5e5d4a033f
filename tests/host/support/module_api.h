// SPDX-License-Identifier: GPL-2.0
#pragma once

/* The module's functions, as the tests call them. */
#include "gpio_demux.h"
#include "gpio_map_num.h"
#include "gpio_request_mgr.h"
#include "gpio_request_node.h"
#include "qk_demux.h"
#include "qk_gpio.h"
#include "qk_gpio_cmd.h"
