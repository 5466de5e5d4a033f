# SPDX-License-Identifier: MIT
################################################################################
#
# qkdemux
#
################################################################################

# The project's one version, from the file VERSION at its top.
QKDEMUX_VERSION = $(shell head -n 1 $(BR2_EXTERNAL_QKGPIO_PATH)/../../VERSION)
QKDEMUX_SITE = $(BR2_EXTERNAL_QKGPIO_PATH)/../..
QKDEMUX_SITE_METHOD = local
QKDEMUX_LICENSE = GPL-2.0
QKDEMUX_LICENSE_FILES = LICENSE
QKDEMUX_MODULE_SUBDIRS = board/qkdemux

# What qkgpio's module build reads to resolve its calls into QkDemux.
QKDEMUX_SYMVERS_PATH = $(QKDEMUX_DIR)/board/qkdemux/Module.symvers

$(eval $(kernel-module))
$(eval $(generic-package))
