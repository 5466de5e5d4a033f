SUMMARY = "QkGpio from Python: the package qkgpio, pure Python on the standard library"
LICENSE = "GPL-2.0-only"
LIC_FILES_CHKSUM = "file://Kbuild;beginline=1;endline=1;md5=daad6f7f7a0a286391cd7773ccf79340"

# As for qkgpio-module: set QKGPIO_SRC_URI and SRCREV.
QKGPIO_SRC_URI ??= "git://git.invalid/qkgpio.git;protocol=https;branch=main"
SRC_URI = "${QKGPIO_SRC_URI}"
S = "${WORKDIR}/git"
# The package's own version is the tree's file VERSION, which its build
# reads; the recipe's follows the revision.
PV = "git${SRCPV}"

# A wheel from python/ with setuptools' PEP 517 backend, installed into
# the image's site-packages.
inherit python_setuptools_build_meta
PEP517_SOURCE_PATH = "${S}/python"

RDEPENDS:${PN} += "python3-core python3-fcntl python3-io"
RRECOMMENDS:${PN} += "qkgpio-module"
