# SPDX-License-Identifier: GPL-2.0
# QkGpio's kernel module, for any kernel build tree; Yocto, Buildroot, DKMS
# and the emulated board all build it here:
#   make [modules] KDIR=/path/to/kernel/build QKDEMUX_SYMVERS=/path/Module.symvers
#   make modules_install [INSTALL_MOD_PATH=/stage] [INSTALL_MOD_DIR=extra]
#   make install        the module and the udev rule that opens the device
#                       node to the group gpio
#   make clean          what the builds left: the module's objects in the
#                       source tree, and build/
# KERNEL_SRC names the kernel tree as KDIR does; the default is the running
# kernel's build tree. ARCH, CROSS_COMPILE, O, W, C, KCFLAGS and the other
# Kbuild variables pass through to Kbuild. The sources may be copied
# anywhere: the module builds in the directory of this file.
#
# The emulated board's and the host's targets (make run, make test, make
# bench, make shell, ...): board/board.mk.

SHELL := /bin/bash
# The module's sources: this file's directory.
QK_SRC := $(patsubst %/,%,$(dir $(abspath $(lastword $(MAKEFILE_LIST)))))
# Every product of the emulated board's and the host's builds, and nothing
# else; make clean removes it.
BUILD := build

KERNEL_SRC ?= /lib/modules/$(shell uname -r)/build
KDIR ?= $(KERNEL_SRC)
INSTALL_MOD_DIR ?= extra
UDEV_RULES_DIR ?= /lib/udev/rules.d
UDEV_RULE := $(QK_SRC)/packaging/udev/60-qk-gpio.rules

# QkGpio calls QkDemux's exports: modpost needs QkDemux's symbol table,
# named by QKDEMUX_SYMVERS or in KBUILD_EXTRA_SYMBOLS, unless the kernel
# itself exports them. Kbuild runs in the kernel tree, so relative paths
# become absolute here; modpost stops on a symbol exported twice, so each
# table goes to Kbuild once, however many times and ways it was named.
QK_EXTRA_SYMBOLS := $(sort $(foreach f,$(KBUILD_EXTRA_SYMBOLS) \
	$(QKDEMUX_SYMVERS),$(or $(realpath $(f)),$(abspath $(f)))))
# The kernel's own table, where the kernel exports QkDemux's functions.
QK_KERNEL_SYMVERS = $(or $(O),$(KDIR))/Module.symvers

# Its recipes mark it recursive (+): make sees $(MAKE) only where it is
# written out, and a make -j hands its job server on to recursive ones.
MODULE_MAKE = $(MAKE) -C $(KDIR) M=$(QK_SRC)

# What Kbuild leaves beside the sources of an external module. No file
# that git tracks has such a name.
QK_KBUILD_OUTPUTS := '*.o' '*.ko' '*.mod' '*.mod.c' '.*.cmd' '.*.d' \
	'.*.tmp' '*.symtypes' '*.su' '*.lst' '*.dwo' '*.gcno' \
	modules.order Module.symvers

.PHONY: all modules modules_install install clean clean-module
.PHONY: check-kdir check-symbols

all: modules

check-kdir:
	@[ -f "$(KDIR)/Makefile" ] || { echo "no kernel build tree at $(KDIR): pass KDIR=/path/to/kernel/build" >&2; exit 2; }

check-symbols: check-kdir
	@[ -n "$(QK_EXTRA_SYMBOLS)" ] || \
		grep -qsw QkDemuxApi_request "$(QK_KERNEL_SYMVERS)" || \
		{ echo "QkGpio needs QkDemux's symbols: pass QKDEMUX_SYMVERS=/path/to/QkDemux/Module.symvers or KBUILD_EXTRA_SYMBOLS" >&2; exit 2; }

modules: check-symbols
	+$(MODULE_MAKE) $(if $(QK_EXTRA_SYMBOLS),KBUILD_EXTRA_SYMBOLS="$(QK_EXTRA_SYMBOLS)") modules

modules_install: check-kdir
	+$(MODULE_MAKE) INSTALL_MOD_DIR=$(INSTALL_MOD_DIR) modules_install

install: modules_install
	install -D -m 0644 $(UDEV_RULE) \
		$(INSTALL_MOD_PATH)$(UDEV_RULES_DIR)/$(notdir $(UDEV_RULE))

# Without a kernel tree: Kbuild's own clean needs one, and knows only the
# module's directories, not those of the board's modules built in place.
clean-module:
	@find $(QK_SRC) \( -path $(abspath $(BUILD)) -o -name .git \) -prune -o \
		\( $(patsubst %,-name % -o,$(QK_KBUILD_OUTPUTS)) -false \) \
		-type f -print0 | xargs -0r rm -f
	@find $(QK_SRC) \( -path $(abspath $(BUILD)) -o -name .git \) -prune -o \
		-name .tmp_versions -type d -print0 | xargs -0r rm -rf

clean: clean-module
	rm -rf $(BUILD)

# The emulated board and the host build; absent from a copy of the
# module's sources alone (DKMS, board/modules.sh).
include $(wildcard $(QK_SRC)/board/board.mk)
