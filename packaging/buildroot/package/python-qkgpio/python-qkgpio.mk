# SPDX-License-Identifier: MIT
################################################################################
#
# python-qkgpio
#
################################################################################

# The project's one version, which the package's build reads as well.
PYTHON_QKGPIO_VERSION = $(shell head -n 1 $(BR2_EXTERNAL_QKGPIO_PATH)/../../VERSION)
PYTHON_QKGPIO_SITE = $(BR2_EXTERNAL_QKGPIO_PATH)/../..
PYTHON_QKGPIO_SITE_METHOD = local
PYTHON_QKGPIO_LICENSE = MIT
PYTHON_QKGPIO_LICENSE_FILES = LICENSE
# The package is python/, built by its own PEP 517 backend
# (python/backend/, standard library only); VERSION stays beside it.
PYTHON_QKGPIO_SUBDIR = python
PYTHON_QKGPIO_SETUP_TYPE = pep517

$(eval $(python-package))
