# SPDX-License-Identifier: MIT
################################################################################
#
# qkgpio
#
################################################################################

# The project's one version, from the file VERSION at its top.
QKGPIO_VERSION = $(shell head -n 1 $(BR2_EXTERNAL_QKGPIO_PATH)/../../VERSION)
QKGPIO_SITE = $(BR2_EXTERNAL_QKGPIO_PATH)/../..
QKGPIO_SITE_METHOD = local
QKGPIO_LICENSE = GPL-2.0 (module), MIT (library, tool)
QKGPIO_LICENSE_FILES = LICENSE
QKGPIO_DEPENDENCIES = qkdemux

# The module: make -C $(LINUX_DIR) M=$(@D) modules, and modules_install,
# with QkDemux's symbols from the pin-mux package.
QKGPIO_MODULE_MAKE_OPTS = QKDEMUX_SYMVERS=$(QKDEMUX_SYMVERS_PATH)

# The library and the tool, from userspace/ alone.
QKGPIO_SUBDIR = userspace

define QKGPIO_INSTALL_UDEV_RULE
	$(INSTALL) -D -m 0644 $(@D)/packaging/udev/60-qk-gpio.rules \
		$(TARGET_DIR)/lib/udev/rules.d/60-qk-gpio.rules
endef
QKGPIO_POST_INSTALL_TARGET_HOOKS += QKGPIO_INSTALL_UDEV_RULE

define QKGPIO_USERS
	- - gpio -1 - - - - GPIO line users
endef

$(eval $(kernel-module))
$(eval $(cmake-package))
