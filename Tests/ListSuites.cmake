# Writes one ctest entry per test suite of a test program: starting a
# sanitised Qt program costs about a second, more than most single tests.
# Each entry fails unless every test of its suite ran (RunSuite.cmake).
# Run after each build with -D PROGRAM=, NAME=, OUTPUT=, SUPPRESSIONS=, RUNNER=,
# REPORTS= (a folder for the suites' reports) and COSTS= (SuiteCosts.cmake).
# Suites share no process: the interface language, for one, is fixed for a
# process on its first use.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${PROGRAM} --gtest_list_tests
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status
  TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${listing}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(environment "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${SUPPRESSIONS}:print_suppressions=0")
set(suite_costs "")
if(COSTS)
  include(${COSTS})
endif()
set(script "")
set(suite "")
set(expected 0)
# Writes the entry of the suite read so far, with the number of its tests.
macro(add_suite_entry)
  if(NOT suite STREQUAL "")
    string(REPLACE "/" "_" report "${NAME}_${suite}.xml")
    set(cost "")
    list(FIND suite_costs "${suite}" found)
    if(found GREATER_EQUAL 0)
      math(EXPR found "${found} + 1")
      list(GET suite_costs ${found} seconds)
      set(cost " COST ${seconds}")
    endif()
    string(APPEND script
      "add_test([=[${NAME}:${suite}]=] [=[${CMAKE_COMMAND}]=] [=[-D]=] [=[PROGRAM=${PROGRAM}]=] [=[-D]=] [=[SUITE=${suite}]=]"
      " [=[-D]=] [=[EXPECTED=${expected}]=] [=[-D]=] [=[REPORT=${REPORTS}/${report}]=] [=[-P]=] [=[${RUNNER}]=])\n"
      "set_tests_properties([=[${NAME}:${suite}]=] PROPERTIES ENVIRONMENT [=[${environment}]=]"
      " SKIP_REGULAR_EXPRESSION [=[PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\]]=]${cost})\n")
  endif()
endmacro()
foreach(line IN LISTS lines)
  # Suites start in the first column and end with a dot; tests are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    add_suite_entry()
    set(suite ${CMAKE_MATCH_1})
    set(expected 0)
  elseif(line MATCHES "^  ([^ ]+)")
    # A disabled test is listed but never runs.
    if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_" AND NOT suite MATCHES "^DISABLED_")
      math(EXPR expected "${expected} + 1")
    endif()
  endif()
endforeach()
add_suite_entry()
file(WRITE ${OUTPUT} "${script}")
