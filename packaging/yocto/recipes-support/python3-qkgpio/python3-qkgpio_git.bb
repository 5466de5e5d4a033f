# SPDX-License-Identifier: MIT
SUMMARY = "QkGpio from Python: the package qkgpio, pure Python on the standard library"
# The parts and their licences: the file LICENSE at the top.
LICENSE = "MIT"
LIC_FILES_CHKSUM = "file://LICENSE;md5=06b328a805a7ccbb21024e72dc0d870a"

# As for qkgpio-module: set QKGPIO_SRC_URI and SRCREV.
QKGPIO_SRC_URI ??= "git://git.invalid/qkgpio.git;protocol=https;branch=main"
SRC_URI = "${QKGPIO_SRC_URI}"
S = "${WORKDIR}/git"
# The package's own version is the tree's file VERSION, which its build
# reads; the recipe's follows the revision.
PV = "git${SRCPV}"

# A wheel from python/ with the package's own PEP 517 backend
# (python/backend/, standard library only: no setuptools or wheel needed),
# installed into the image's site-packages.
inherit python_pep517
PEP517_SOURCE_PATH = "${S}/python"

RDEPENDS:${PN} += "python3-core python3-fcntl python3-io python3-threading"
RRECOMMENDS:${PN} += "qkgpio-module"
