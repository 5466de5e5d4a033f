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
QKGPIO_DEPENDENCIES = linux qkdemux $(BR2_MAKE_HOST_DEPENDENCY)

# The module, by the project's own Makefile against the board's kernel,
# with QkDemux's symbols from the pin-mux package: the steps of the
# kernel-module infrastructure, which reaches Kbuild directly instead.
ifeq ($(BR2_PACKAGE_QKGPIO),y)
LINUX_NEEDS_MODULES = y
endif
QKGPIO_MODULE_MAKE = $(LINUX_MAKE_ENV) $(BR2_MAKE) -C $(@D) \
	KDIR=$(LINUX_DIR) $(LINUX_MAKE_FLAGS) \
	QKDEMUX_SYMVERS=$(QKDEMUX_SYMVERS_PATH)

define QKGPIO_BUILD_MODULE
	$(QKGPIO_MODULE_MAKE) modules
endef
QKGPIO_POST_BUILD_HOOKS += QKGPIO_BUILD_MODULE

define QKGPIO_INSTALL_MODULE
	$(QKGPIO_MODULE_MAKE) modules_install
endef
QKGPIO_POST_INSTALL_TARGET_HOOKS += QKGPIO_INSTALL_MODULE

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

$(eval $(cmake-package))
