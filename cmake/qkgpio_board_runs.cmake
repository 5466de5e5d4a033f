# SPDX-License-Identifier: MIT
# How CTest schedules the board runs. A run that boots boards takes one of
# the machine's board slots (board/runner/slots.sh), the processors its
# guests run on; CTest's resource allocation starts no more such runs at
# once than there are slots, whatever -j it runs with, so that no run waits
# for a slot against its timeout. A run that measures time has the machine
# to itself: CTest runs it alone (RUN_SERIAL), and board/run.sh --alone
# keeps other work trees' boards out too.

if(NOT CMAKE_CROSSCOMPILING)
  execute_process(
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/../board/runner/slots.sh
    OUTPUT_VARIABLE qk_board_slot_lines
    COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^\n]+" qk_board_slot_lines "${qk_board_slot_lines}")
  list(LENGTH qk_board_slot_lines QK_BOARD_SLOTS)
  file(WRITE ${CMAKE_BINARY_DIR}/board-slots.json
    "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"board_slots\": "
    "[{\"id\": \"board\", \"slots\": ${QK_BOARD_SLOTS}}]}]}\n")
  # ctest reads it from the build without being told.
  set(CTEST_RESOURCE_SPEC_FILE ${CMAKE_BINARY_DIR}/board-slots.json)
endif()

# How long each board run takes, in seconds: CTest's times of make test on
# 2 processors (one slot, so one run at a time), rounded. CTest starts the
# runs in slots longest first, so that the slots end close together rather
# than with one long run started last (the runs alone come first whatever
# they take). A run not named here counts as 60 s.
set(qk_board_run_seconds
  board.install=125
  board.stress=100 board.stress.smp=95 board.stress.510=70
  board.stress.510-rt=65 board.stress.sleeping=45
  board.stress.sleeping.smp=45
  board.lifecycle=55 board.lifecycle.smp=80 board.lifecycle.510=15
  board.lifecycle.510-rt=25
  board.device=45 board.device.smp=50 board.device.510=15
  board.device.510-rt=20 board.device.sleeping=40
  board.device.sleeping.smp=45 board.device.debian=15
  board.selftest=80 board.selftest.510=45 board.selftest.510-rt=55
  board.python.510=25 board.python_example=5 board.make_board=5
  board.abi_example=5
  bench.board.smoke=5 bench.board.smoke.510=5 bench.board.smoke.510-rt=5
  bench.board.parallel.smoke=5
  board.masked=70 board.masked.smp=90 board.masked.510=10
  board.masked.510-rt=15)

# qk_board_test(TEST... [ALONE | SLOT_AT_BOOT] [TIMEOUT SECONDS])
#
# Marks the CTest tests as board runs: label board, TIMEOUT (default 900
# s), and one board slot each; ALONE: the run measures time and runs with
# nothing beside it; SLOT_AT_BOOT: the test builds for most of its time and
# then boots one short board, so CTest gives it no slot and its boot waits
# for a free one (board/runner/qemu.sh), without keeping one idle through
# its builds (on a machine of one slot it keeps the slot: its builds would
# take the processors of the one board beside it). The runs alone come
# first, while nothing else would run anyway, then the runs in slots, the
# longest part of the whole, by their length (qk_board_run_seconds), and
# the rest fills the jobs beside them.
function(qk_board_test)
  cmake_parse_arguments(PARSE_ARGV 0 board "ALONE;SLOT_AT_BOOT" "TIMEOUT" "")
  if(NOT board_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qk_board_test() names no test")
  endif()
  if(NOT DEFINED board_TIMEOUT)
    set(board_TIMEOUT 900)
  endif()
  foreach(test ${board_UNPARSED_ARGUMENTS})
    set(seconds 60)
    string(REPLACE "." "\\." name "${test}")
    foreach(entry ${qk_board_run_seconds})
      if(entry MATCHES "^${name}=([0-9]+)$")
        set(seconds ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(board_ALONE)
      # Above any run in a slot.
      math(EXPR cost "${seconds} + 100000")
      set(share RUN_SERIAL TRUE COST ${cost})
    elseif(board_SLOT_AT_BOOT AND QK_BOARD_SLOTS GREATER 1)
      set(share COST ${seconds})
    else()
      set(share RESOURCE_GROUPS board_slots:1 COST ${seconds})
    endif()
    set_tests_properties(${test} PROPERTIES
      LABELS board TIMEOUT ${board_TIMEOUT} ${share})
  endforeach()
endfunction()
