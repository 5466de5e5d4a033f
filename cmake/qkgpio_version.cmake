# SPDX-License-Identifier: MIT
# The project's version comes from the file VERSION at the top of the tree,
# its one place: the top-level project(), the library's qkgpio::version(),
# its SOVERSION (the major number), its package files and the tool's
# --version read it through here. tests/packaging/version_test.sh checks
# the files that cannot read it (dkms.conf, the Yocto recipes' names, the
# Buildroot packages, docs/packaging.md).
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../VERSION QKGPIO_VERSION LIMIT_COUNT 1)
if(NOT QKGPIO_VERSION MATCHES "^([0-9]+)\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "VERSION holds '${QKGPIO_VERSION}', not MAJOR.MINOR.PATCH")
endif()
set(QKGPIO_VERSION_MAJOR ${CMAKE_MATCH_1})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/../VERSION)
