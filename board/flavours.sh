# SPDX-License-Identifier: MIT
# The board's kernel flavours and the board's own modules, sourced by the
# board's scripts so that each is named once.
#
#   . board/flavours.sh

# Every flavour of board/kernel.sh: those built here, then Debian 11's own
# armhf kernels, the ordinary one and the PREEMPT_RT one
# (board/debian-kernel.sh).
board_flavours=(debug smp release smp-release 510 510-release 510-rt debian
	debian-rt)

# The flavour that the scripts and make run, kernel, shell and board use
# when none is given: Linux 5.10, the target's version, with the debug
# options.
board_default_flavour=510

# board_cpus FLAVOUR: the processors the flavour's board boots with.
board_cpus() {
	case $1 in
	smp | smp-*) echo 2 ;;
	*) echo 1 ;;
	esac
}

# The modules of every board run, in the order they load, by their path
# below a directory of board/modules.sh: the GPIO controller, the pin-mux
# stand-in, then QkGpio, which needs both.
board_modules=(board/gpio/qkboard_gpio.ko board/qkdemux/QkDemux.ko QkGpio.ko)

# The file in a directory of board/modules.sh that names its flavour.
board_flavour_file=flavour
