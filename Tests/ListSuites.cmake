# Writes one ctest entry per test suite of a test program: starting a
# sanitised Qt program costs about a second, more than most single tests.
# Run after each build with -D PROGRAM=, NAME=, OUTPUT=, SUPPRESSIONS=.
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
set(script "")
foreach(line IN LISTS lines)
  # Suites start in the first column and end with a dot; tests are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite ${CMAKE_MATCH_1})
    string(APPEND script
      "add_test([=[${NAME}:${suite}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${suite}.*]=])\n"
      "set_tests_properties([=[${NAME}:${suite}]=] PROPERTIES ENVIRONMENT [=[${environment}]=]"
      " SKIP_REGULAR_EXPRESSION [=[PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\]]=])\n")
  endif()
endforeach()
file(WRITE ${OUTPUT} "${script}")
