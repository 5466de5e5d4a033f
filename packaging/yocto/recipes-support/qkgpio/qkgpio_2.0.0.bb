SUMMARY = "QkGpio user space: the C++ client library and the qkgpio tool"
LICENSE = "GPL-2.0-only"
LIC_FILES_CHKSUM = "file://Kbuild;beginline=1;endline=1;md5=daad6f7f7a0a286391cd7773ccf79340"

# As for qkgpio-module: set QKGPIO_SRC_URI and SRCREV.
QKGPIO_SRC_URI ??= "git://git.invalid/qkgpio.git;protocol=https;branch=main"
SRC_URI = "${QKGPIO_SRC_URI}"
S = "${WORKDIR}/git"

# The library and the tool build on their own from userspace/, without
# the host tests and the emulated board.
inherit cmake pkgconfig
OECMAKE_SOURCEPATH = "${S}/userspace"

RRECOMMENDS:${PN} += "qkgpio-module"
