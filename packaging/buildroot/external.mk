# SPDX-License-Identifier: MIT
include $(sort $(wildcard $(BR2_EXTERNAL_QKGPIO_PATH)/package/*/*.mk))
