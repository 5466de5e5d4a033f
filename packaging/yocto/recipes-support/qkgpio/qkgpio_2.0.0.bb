# SPDX-License-Identifier: MIT
SUMMARY = "QkGpio user space: the C++ client library and the qkgpio tool"
# The parts and their licences: the file LICENSE at the top.
LICENSE = "MIT"
LIC_FILES_CHKSUM = "file://LICENSE;md5=06b328a805a7ccbb21024e72dc0d870a"

# As for qkgpio-module: set QKGPIO_SRC_URI and SRCREV.
QKGPIO_SRC_URI ??= "git://git.invalid/qkgpio.git;protocol=https;branch=main"
SRC_URI = "${QKGPIO_SRC_URI}"
S = "${WORKDIR}/git"

# The library and the tool build on their own from userspace/, without
# the host tests and the emulated board.
inherit cmake pkgconfig
OECMAKE_SOURCEPATH = "${S}/userspace"

RRECOMMENDS:${PN} += "qkgpio-module"
