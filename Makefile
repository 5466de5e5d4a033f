# QkGpio top-level build.
#
#   make run    boot the emulated board with the module and play a scenario
#   make test   build everything and run the host and the board tests
#   make bench  time QkGpio's calls on the release board kernel
#   make bench-host  count the instructions of its hot paths on the host
#   make fuzz   the host fuzzer's long run (FUZZ_SECONDS, default 1800)
#   make soak   the board's stress, fuzz and load cycles, long (SOAK_SECONDS)
#
# The module itself builds with Kbuild as usual (see README.md):
#   make -C $KDIR M=$PWD ARCH=arm CROSS_COMPILE=arm-linux-gnueabihf- modules

SHELL := /bin/bash
CROSS_COMPILE ?= arm-linux-gnueabihf-
BUILD ?= build
HOST_BUILD := $(BUILD)/host
ARMHF_BUILD := $(BUILD)/armhf
JOBS ?= $(shell nproc)

# Kbuild against the board kernel; $$kdir is set by the recipe.
KMAKE = $(MAKE) --no-print-directory -C "$$kdir" ARCH=arm \
	CROSS_COMPILE=$(CROSS_COMPILE)
DEMO := $(ARMHF_BUILD)/userspace/qkgpio-demo
BOARD_MODULES := --load board/gpio/qkboard_gpio.ko \
	--load board/qkdemux/QkDemux.ko --load QkGpio.ko

.PHONY: all deps host armhf kernel modules test run bench fuzz soak clean

all: modules host armhf

deps:
	@scripts/deps.sh

host: deps
	@cmake -S . -B $(HOST_BUILD) -DCMAKE_BUILD_TYPE=Debug \
		-DQK_ARMHF_BUILD_DIR=$(abspath $(ARMHF_BUILD)) >/dev/null
	@cmake --build $(HOST_BUILD) -j$(JOBS) -- --no-print-directory

armhf: deps
	@cmake -S . -B $(ARMHF_BUILD) -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=cmake/armhf-toolchain.cmake >/dev/null
	@cmake --build $(ARMHF_BUILD) -j$(JOBS) -- --no-print-directory

kernel: deps
	@board/kernel.sh >/dev/null

# QkDemux first: QkGpio links against its symbols, the test modules against
# both. Every module builds with W=1 and sparse; any warning fails the build.
modules: kernel
	@set -eo pipefail; kdir=$$(board/kernel.sh); \
	log=$$(mktemp); trap 'rm -f "$$log"' EXIT; \
	{ $(KMAKE) M=$(CURDIR)/board/qkdemux W=1 C=2 modules && \
	  $(KMAKE) M=$(CURDIR)/board/gpio W=1 C=2 modules && \
	  $(KMAKE) M=$(CURDIR)/board/probe W=1 C=2 modules && \
	  $(KMAKE) M=$(CURDIR) W=1 C=2 \
		KBUILD_EXTRA_SYMBOLS=$(CURDIR)/board/qkdemux/Module.symvers \
		modules && \
	  $(KMAKE) M=$(CURDIR)/tests/board/kmod W=1 C=2 \
		KBUILD_EXTRA_SYMBOLS="$(CURDIR)/Module.symvers $(CURDIR)/board/qkdemux/Module.symvers" \
		modules; } 2>&1 | tee "$$log"; \
	if grep -E 'warning:|error:' "$$log"; then exit 1; fi; \
	board/modules.sh smp >/dev/null

test: host armhf modules
	ctest --test-dir $(HOST_BUILD) --output-on-failure -j2

run: armhf modules
	board/run.sh --init $(ARMHF_BUILD)/board/init/qkboard-init \
		$(BOARD_MODULES) --bin $(DEMO) -- /bin/qkgpio-demo

# Times QkGpio's calls on the release board kernel against the least work
# each could do and against the GPIO character device; prints one table,
# asserts nothing. BENCH_ARGS: ROUNDS [CALLS] (default 100 100).
bench: armhf
	@ARMHF_BUILD=$(ARMHF_BUILD) bench/board/run.sh $(BENCH_ARGS)

# Counts the instructions of QkGpio's hot paths on the simulated kernel
# with callgrind; prints a table, asserts nothing.
bench-host: host
	@bench/host/counts.sh $(HOST_BUILD)/bench/qk-host-bench

# The long form of the test fuzz.host: time-bounded, keeping its corpus
# between runs; a failing input lands in $(BUILD)/fuzz.
FUZZ_SECONDS ?= 1800
fuzz: host
	@mkdir -p $(BUILD)/fuzz/corpus
	$(HOST_BUILD)/tests/fuzz/clang/qk_gpio_fuzz -max_total_time=$(FUZZ_SECONDS) \
		-max_len=2048 -print_final_stats=1 \
		-artifact_prefix=$(BUILD)/fuzz/ $(BUILD)/fuzz/corpus

# The long forms of the board runs in make test: stress, masked operations
# against cancel, ioctl fuzzing and load cycles, on both board kernels.
SOAK_SECONDS ?= 600
soak: armhf modules
	tests/board/soak.sh $(SOAK_SECONDS)

clean:
	rm -rf $(BUILD)
	@set -e; for d in . board/qkdemux board/gpio board/probe board/selftest tests/board/kmod; do \
		[ -f $$d/Kbuild ] || continue; \
		find $$d -maxdepth 2 \( -name '*.o' -o -name '*.ko' -o \
			-name '*.mod' -o -name '*.mod.c' -o -name '.*.cmd' -o \
			-name 'Module.symvers' -o -name 'modules.order' \) \
			-not -path './build/*' -delete; \
	done
