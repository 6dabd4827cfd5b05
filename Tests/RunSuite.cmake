# Runs test suites of a test program in one process and fails them unless
# every test they hold ran: a test that ends the process early (an _exit(0)
# reached from the code under test) would otherwise pass the suites with the
# rest unrun.
# Run with -D PROGRAM=, SUITE= (suite names joined by "+"), EXPECTED= (tests
# the suites hold, disabled ones aside) and REPORT= (where GoogleTest writes
# its XML report).
# The reason goes out as written, not wrapped as an error message would be.
macro(fail reason)
  message(NOTICE "${reason}")
  message(FATAL_ERROR "${SUITE} failed")
endmacro()

string(REPLACE "+" ".*:" filter "${SUITE}")
file(REMOVE ${REPORT})
execute_process(
  COMMAND ${PROGRAM} --gtest_filter=${filter}.* --gtest_output=xml:${REPORT}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  fail("${SUITE} ended with status ${status}")
endif()
if(NOT EXISTS ${REPORT})
  fail("${SUITE} ended with status 0 before its report was written: 0 of ${EXPECTED} tests seen to run")
endif()
file(READ ${REPORT} report)
# A value parameter is written with "&quot;", whose ";" would split the matches.
string(REPLACE ";" "" report "${report}")
# A test that ran, passed or skipped, is reported with status "run".
string(REGEX MATCHALL "<testcase [^>]* status=\"run\"" ran "${report}")
list(LENGTH ran count)
if(NOT count EQUAL EXPECTED)
  fail("${SUITE} ran ${count} of ${EXPECTED} tests")
endif()
