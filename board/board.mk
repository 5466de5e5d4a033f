# SPDX-License-Identifier: GPL-2.0
# The emulated board's and the host's targets, included by the top-level
# Makefile and run from the top of the tree (KERNEL: board/flavours.sh's
# default, 510, the target's Linux 5.10; KERNEL=debug or smp boots a 6.1
# board kernel instead):
#   make run    boot the emulated board with the module and play a scenario
#   make test   build everything and run the host and the board tests
#   make host   the host build, its tests included (CMake preset host,
#               build/host; ctest runs them)
#   make armhf  the board's programs and tests (CMake preset armhf,
#               build/armhf)
#   make bench  time QkGpio's calls and edge watches on the 5.10 release
#               board kernel (BENCH_KERNEL: release, smp-release, debian,
#               debian-rt or 510-rt for another kernel)
#   make bench-host  count the instructions of its hot paths on the host
#   make bench-parallel  READ calls per second of two processes at once on
#               the two-processor release board kernel, against one alone
#   make fuzz   the host fuzzer's long run (FUZZ_SECONDS, default 1800)
#   make soak   the board's stress, fuzz and load cycles, long (SOAK_SECONDS)
#   make kernel build the board kernel of make run (KERNEL)
#   make shell  an interactive shell on the board, with qkgpio on the PATH
#   make board CMD='qkgpio list'   run one command line on the board
#   make board-modules  every module the board loads, for each kernel
#               flavour the tests boot, in build/kmod/FLAVOUR
# The scripts under board/ and tests/ find their inputs in $(BUILD).

HOST_BUILD := $(BUILD)/host
ARMHF_BUILD := $(BUILD)/armhf
JOBS ?= $(shell nproc)
# Run by a make -j, the builds below take their jobs from that make's pool
# (their recipes are recursive, +, so make hands its job server on); run
# alone, each takes JOBS.
SHARED_JOBS = $(if $(findstring --jobserver-auth,$(MAKEFLAGS)),,$(JOBS))

.PHONY: deps host armhf kernel board-modules test run bench bench-host fuzz soak
.PHONY: bench-parallel
.PHONY: shell
.PHONY: board
.PHONY: run-build shell-build kernel-modules

# The board's modules, one directory per kernel flavour (board/modules.sh).
KMOD := $(BUILD)/kmod
# The flavours that make test boots: 6.1's debug and smp kernels, 5.10's,
# 5.10's with PREEMPT_RT, and Debian 11's own armhf kernel.
BOARD_FLAVOURS := debug smp 510 510-rt debian
# The kernel flavour of make kernel, run, shell and board; that of make
# bench.
KERNEL ?= $(shell . board/flavours.sh && echo $$board_default_flavour)
BENCH_KERNEL ?= 510-release
DEMO := $(ARMHF_BUILD)/userspace/qkgpio-demo
BOARD_MODULES := --board $(KMOD)/$(KERNEL)
BOARD_RUN := board/run.sh --kernel $(KERNEL) \
	--init $(ARMHF_BUILD)/board/init/qkboard-init
BUSYBOX := $(BUILD)/busybox/bin/busybox
# The board's shell, given run.sh's options: busybox's applets become
# /bin's commands first.
board_shell = $(BOARD_RUN) $(1) $(BOARD_MODULES) --bin $(BUSYBOX) \
	--bin $(ARMHF_BUILD)/userspace/qkgpio -- /bin/busybox sh -c \
	'/bin/busybox --install -s /bin && exec /bin/sh "$$@"' sh

deps:
	@scripts/deps.sh

host: deps
	@cmake --preset host -B $(HOST_BUILD) \
		-DQK_ARMHF_BUILD_DIR=$(abspath $(ARMHF_BUILD)) \
		-DQK_KMOD_DIR=$(abspath $(KMOD)) >/dev/null
	+@cmake --build $(HOST_BUILD) $(if $(SHARED_JOBS),-j$(SHARED_JOBS)) \
		-- --no-print-directory

armhf: deps
	+@QKGPIO_JOBS=$(SHARED_JOBS) ARMHF_BUILD=$(abspath $(ARMHF_BUILD)) \
		board/armhf.sh

kernel: deps
	@board/kernel.sh $(KERNEL) >/dev/null

# Every board module, for each flavour the tests boot, at W=1 with sparse,
# in $(KMOD)/FLAVOUR: see board/modules.sh. Each flavour builds in a copy
# of its own, so under make -j the flavours build side by side.
BOARD_MODULES_OF := $(addprefix board-modules-,$(BOARD_FLAVOURS))
.PHONY: $(BOARD_MODULES_OF)
board-modules: kernel $(BOARD_MODULES_OF)
$(BOARD_MODULES_OF): board-modules-%: deps
	+@QKGPIO_JOBS=$(SHARED_JOBS) board/modules.sh $* >/dev/null

# The modules of the one flavour that make run, shell and board boot.
kernel-modules: deps
	@board/modules.sh $(KERNEL) >/dev/null

$(BUSYBOX): scripts/fetch-busybox.sh
	@scripts/fetch-busybox.sh $(BUILD)/busybox

# The host build, the armhf build and each flavour's modules build side by
# side; then CTest runs JOBS tests at once; of the board runs no more than
# the machine has board slots (board/runner/slots.sh), and those that
# measure time alone.
test:
	@$(MAKE) --no-print-directory $(if $(SHARED_JOBS),-j$(SHARED_JOBS)) \
		host armhf board-modules $(BUSYBOX)
	ctest --test-dir $(HOST_BUILD) --output-on-failure -j$(JOBS)

# The board's pieces built with their output in a log and one line on
# stderr, so that the terminal shows what happens on the board.
BOARD_BUILD_LOG := $(BUILD)/board-build.log
define quiet_build
	@mkdir -p $(BUILD)
	@echo "Building the module and the board's programs (log: $(BOARD_BUILD_LOG)) ..." >&2
	@$(MAKE) --no-print-directory $(1) >$(BOARD_BUILD_LOG) 2>&1 || \
		{ tail -n 30 $(BOARD_BUILD_LOG) >&2; \
		  echo "build failed; log: $(BOARD_BUILD_LOG)" >&2; exit 1; }
endef

run-build:
	$(call quiet_build,armhf kernel-modules)

shell-build:
	$(call quiet_build,armhf kernel-modules $(BUSYBOX))

run: run-build
	@$(BOARD_RUN) $(BOARD_MODULES) --bin $(DEMO) -- /bin/qkgpio-demo

# Times QkGpio's calls on a release board kernel (BENCH_KERNEL) against the
# least work each could do and against the GPIO character device; prints
# one table, asserts nothing. BENCH_ARGS: ROUNDS [CALLS] (default 100 100).
# Then the edge figures, QkGpio's watch against the character device's edge
# events, on that kernel with a controller that does not sleep and with one
# that sleeps; BENCH_EDGE_ARGS: ROUNDS [EDGES] (default 10 200).
bench: armhf
	@ARMHF_BUILD=$(ARMHF_BUILD) bench/board/run.sh --kernel $(BENCH_KERNEL) \
		$(BENCH_ARGS)
	@ARMHF_BUILD=$(ARMHF_BUILD) bench/board/run.sh --kernel $(BENCH_KERNEL) \
		--edges $(BENCH_EDGE_ARGS)
	@ARMHF_BUILD=$(ARMHF_BUILD) bench/board/run.sh --kernel $(BENCH_KERNEL) \
		--sleeping --edges $(BENCH_EDGE_ARGS)

# Counts the instructions of QkGpio's hot paths on the simulated kernel
# with callgrind; prints a table, asserts nothing.
bench-host: host
	@bench/host/counts.sh $(HOST_BUILD)/bench/qk-host-bench

# The two-process figure of the board benchmark on the two-processor
# release kernel; asserts nothing. BENCH_ARGS: ROUNDS [CALLS] (default 20
# 10000, the calls per process).
bench-parallel: armhf
	@ARMHF_BUILD=$(ARMHF_BUILD) bench/board/run.sh --kernel smp-release \
		--parallel $(BENCH_ARGS)

# The long form of the test fuzz.host: time-bounded, keeping its corpus
# between runs; a failing input lands in $(BUILD)/fuzz.
FUZZ_SECONDS ?= 1800
fuzz: host
	@mkdir -p $(BUILD)/fuzz/corpus
	$(HOST_BUILD)/tests/fuzz/clang/qk_gpio_fuzz -max_total_time=$(FUZZ_SECONDS) \
		-max_len=2048 -print_final_stats=1 \
		-artifact_prefix=$(BUILD)/fuzz/ $(BUILD)/fuzz/corpus

# The long forms of the board runs in make test: stress, masked operations
# against cancel, ioctl fuzzing and load cycles, on the debug, smp and 510
# kernels, or on those of SOAK_FLAVOURS, one after another.
SOAK_SECONDS ?= 600
SOAK_FLAVOURS ?= debug smp 510
soak: armhf board-modules
	tests/board/soak.sh $(SOAK_SECONDS) $(SOAK_FLAVOURS)

shell: shell-build
	@$(call board_shell,--interactive --timeout 86400)

# One command line on the board; make fails when it does ("Error N"). The
# board's console ends lines in CR LF, as terminals do: here they end in LF.
board: shell-build
	@[ -n "$$CMD" ] || { echo "usage: make board CMD='qkgpio list'" >&2; exit 2; }
	@set -o pipefail; $(call board_shell) -c "$$CMD" | tr -d '\r'
