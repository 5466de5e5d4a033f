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

# qk_board_test(TEST... [ALONE] [TIMEOUT SECONDS])
#
# Marks the CTest tests as board runs: label board, TIMEOUT (default 900
# s), and one board slot each; ALONE: the run measures time and runs with
# nothing beside it. Until CTest has timed them once, the runs alone come
# first, while nothing else would run anyway, then the board runs, the
# longest part of the whole, and the rest fills the jobs beside them.
function(qk_board_test)
  cmake_parse_arguments(PARSE_ARGV 0 board "ALONE" "TIMEOUT" "")
  if(NOT board_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qk_board_test() names no test")
  endif()
  if(NOT DEFINED board_TIMEOUT)
    set(board_TIMEOUT 900)
  endif()
  if(board_ALONE)
    set(share RUN_SERIAL TRUE COST 1000)
  else()
    set(share RESOURCE_GROUPS board_slots:1 COST 100)
  endif()
  set_tests_properties(${board_UNPARSED_ARGUMENTS} PROPERTIES
    LABELS board TIMEOUT ${board_TIMEOUT} ${share})
endfunction()
