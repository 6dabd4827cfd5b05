# Writes the ctest entries of a test program, each running one or more of
# its suites; each entry fails unless every test of its suites ran
# (RunSuite.cmake).
# Run after each build with -D PROGRAM=, NAME=, OUTPUT=, SUPPRESSIONS=, RUNNER=,
# REPORTS= (a folder for the suites' reports) and COSTS= (SuiteCosts.cmake).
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
set(entries 0)
# Writes one entry that runs `suites` in one process, expecting `count` tests.
function(add_entry suites count)
  list(JOIN suites "+" title)
  list(JOIN suites ".*:" filter)
  # Names of ten suites together can be longer than a file name may be.
  math(EXPR entries "${entries} + 1")
  set(entries ${entries} PARENT_SCOPE)
  set(report "${NAME}_${entries}.xml")
  set(cost "")
  if(suites MATCHES "^[^;]+$")
    list(FIND suite_costs "${suites}" found)
    if(found GREATER_EQUAL 0)
      math(EXPR found "${found} + 1")
      list(GET suite_costs ${found} seconds)
      set(cost " COST ${seconds}")
    endif()
  endif()
  string(APPEND script
    "add_test([=[${NAME}:${title}]=] [=[${CMAKE_COMMAND}]=] [=[-D]=] [=[PROGRAM=${PROGRAM}]=] [=[-D]=] [=[SUITES=${title}]=]"
    " [=[-D]=] [=[FILTER=${filter}.*]=] [=[-D]=] [=[EXPECTED=${count}]=] [=[-D]=] [=[REPORT=${REPORTS}/${report}]=]"
    " [=[-P]=] [=[${RUNNER}]=])\n"
    "set_tests_properties([=[${NAME}:${title}]=] PROPERTIES ENVIRONMENT [=[${environment}]=]"
    " SKIP_REGULAR_EXPRESSION [=[PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\]]=]${cost})\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()
# A sanitised test program takes about two seconds of processor time to start,
# more than most suites take to run: the suites of a program run in groups of
# up to `group_size`, one process each, except the costly ones, which run on
# their own so that they can start first beside the rest.
set(group_size 10)
set(group "")
set(group_count 0)
macro(end_group)
  if(group)
    add_entry("${group}" ${group_count})
  endif()
  set(group "")
  set(group_count 0)
endmacro()
set(suite "")
set(expected 0)
# Places the suite read so far, with the number of its tests.
macro(add_suite_entry)
  if(NOT suite STREQUAL "")
    list(FIND suite_costs "${suite}" found)
    if(found GREATER_EQUAL 0)
      add_entry("${suite}" ${expected})
    else()
      list(APPEND group "${suite}")
      math(EXPR group_count "${group_count} + ${expected}")
      list(LENGTH group length)
      if(length EQUAL group_size)
        end_group()
      endif()
    endif()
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
end_group()
file(WRITE ${OUTPUT} "${script}")
