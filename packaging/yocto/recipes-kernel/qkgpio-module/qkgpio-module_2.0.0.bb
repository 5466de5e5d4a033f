# SPDX-License-Identifier: MIT
SUMMARY = "QkGpio kernel module: GPIO line arbitration between kernel modules and user space"
# The parts and their licences: the file LICENSE at the top.
LICENSE = "GPL-2.0-only"
LIC_FILES_CHKSUM = "file://LICENSE;md5=06b328a805a7ccbb21024e72dc0d870a"

# Where the board's build finds QkGpio's sources: set QKGPIO_SRC_URI, and
# SRCREV to the commit to build, in the distro or local.conf. No default
# revision: a build takes the sources it was pinned to, never the newest.
QKGPIO_SRC_URI ??= "git://git.invalid/qkgpio.git;protocol=https;branch=main"
SRC_URI = "${QKGPIO_SRC_URI}"
S = "${WORKDIR}/git"

# The module class runs "make KERNEL_SRC=..." and "make modules_install"
# with MODLIB in the image, in ${S}: the project's Makefile builds and
# installs the module for that kernel tree.
inherit module useradd

# QkDemux, the board's pin-mux module: its recipe (inherit module) stages
# its Module.symvers, which modpost needs to resolve QkGpio's calls.
DEPENDS += "qkdemux"
KBUILD_EXTRA_SYMBOLS = "${STAGING_INCDIR}/qkdemux/Module.symvers"
RDEPENDS:${PN} += "kernel-module-qkdemux"

# /dev/qk_gpio for the members of the group gpio.
USERADD_PACKAGES = "${PN}"
GROUPADD_PARAM:${PN} = "--system gpio"
do_install:append() {
	install -D -m 0644 ${S}/packaging/udev/60-qk-gpio.rules \
		${D}${nonarch_base_libdir}/udev/rules.d/60-qk-gpio.rules
}
FILES:${PN} += "${nonarch_base_libdir}/udev/rules.d/60-qk-gpio.rules"

RPROVIDES:${PN} += "kernel-module-qkgpio"
KERNEL_MODULE_AUTOLOAD += "QkGpio"
