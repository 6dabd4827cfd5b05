# Writes the ctest entries of a test program: starting a sanitised Qt
# program costs about a second, more than most single tests, so suites share
# a process in groups. A suite runs alone when it is costly (SuiteCosts.cmake)
# or when its source sets the interface language, which is fixed for a
# process on its first use. Each entry fails unless every test of its suites
# ran (RunSuite.cmake).
# Run after each build with -D PROGRAM=, NAME=, OUTPUT=, SUPPRESSIONS=, RUNNER=,
# REPORTS= (a folder for the suites' reports), COSTS= (SuiteCosts.cmake) and
# SOURCES= (the program's test folder, read for the suites that set the language).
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
# The suites whose file sets the interface language, itself or through a
# header of its own folder.
set(alone "")
if(SOURCES)
  set(pattern "useLanguage|clearLanguageEnvironment|VORLANE_LANGUAGE")
  file(GLOB_RECURSE sources ${SOURCES}/*.cpp ${SOURCES}/*.h)
  set(headers "")
  foreach(source ${sources})
    if(source MATCHES "\\.h$")
      file(READ ${source} text)
      if(text MATCHES "${pattern}")
        get_filename_component(header ${source} NAME)
        list(APPEND headers ${header})
      endif()
    endif()
  endforeach()
  foreach(source ${sources})
    file(READ ${source} text)
    set(sets_language FALSE)
    if(text MATCHES "${pattern}")
      set(sets_language TRUE)
    endif()
    foreach(header ${headers})
      if(text MATCHES "#include \"${header}\"")
        set(sets_language TRUE)
      endif()
    endforeach()
    if(sets_language)
      string(REGEX MATCHALL "(TEST|TEST_F|TEST_P|TYPED_TEST)\\([ \n]*[A-Za-z0-9_]+" tests "${text}")
      foreach(test ${tests})
        string(REGEX REPLACE "^.*\\([ \n]*" "" found "${test}")
        list(APPEND alone ${found})
      endforeach()
    endif()
  endforeach()
endif()
# Suites that share a process, at most this many.
set(group_size 8)
set(script "")
set(suite "")
set(expected 0)
set(group "")
set(group_expected 0)
# Writes the entry of `suites`, which hold `tests` tests; `seconds`, when not
# 0, tells ctest how long it takes.
macro(add_entry suites tests seconds)
  string(REPLACE ";" "+" entry "${suites}")
  string(REPLACE "/" "_" report "${NAME}_${entry}.xml")
  set(cost "")
  if(${seconds} GREATER 0)
    set(cost " COST ${seconds}")
  endif()
  string(APPEND script
    "add_test([=[${NAME}:${entry}]=] [=[${CMAKE_COMMAND}]=] [=[-D]=] [=[PROGRAM=${PROGRAM}]=] [=[-D]=] [=[SUITE=${entry}]=]"
    " [=[-D]=] [=[EXPECTED=${tests}]=] [=[-D]=] [=[REPORT=${REPORTS}/${report}]=] [=[-P]=] [=[${RUNNER}]=])\n"
    "set_tests_properties([=[${NAME}:${entry}]=] PROPERTIES ENVIRONMENT [=[${environment}]=]"
    " SKIP_REGULAR_EXPRESSION [=[PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\]]=]${cost})\n")
endmacro()
# Writes the entry of the suites gathered so far.
macro(add_group_entry)
  if(NOT group STREQUAL "")
    add_entry("${group}" ${group_expected} 0)
    set(group "")
    set(group_expected 0)
  endif()
endmacro()
# Adds the suite read so far to a group, or gives it an entry of its own.
macro(add_suite)
  if(NOT suite STREQUAL "")
    set(seconds 0)
    list(FIND suite_costs "${suite}" found)
    if(found GREATER_EQUAL 0)
      math(EXPR found "${found} + 1")
      list(GET suite_costs ${found} seconds)
    endif()
    # A value-parameterised suite is listed as Prefix/Suite.
    string(REGEX REPLACE "^.*/" "" base "${suite}")
    list(FIND alone "${base}" lone)
    if(seconds GREATER 0 OR lone GREATER_EQUAL 0)
      add_entry("${suite}" ${expected} ${seconds})
    else()
      list(APPEND group "${suite}")
      math(EXPR group_expected "${group_expected} + ${expected}")
      list(LENGTH group size)
      if(size GREATER_EQUAL group_size)
        add_group_entry()
      endif()
    endif()
  endif()
endmacro()
foreach(line IN LISTS lines)
  # Suites start in the first column and end with a dot; tests are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    # Read before add_suite, whose own matching clears it.
    set(next ${CMAKE_MATCH_1})
    add_suite()
    set(suite ${next})
    set(expected 0)
  elseif(line MATCHES "^  ([^ ]+)")
    # A disabled test is listed but never runs.
    if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_" AND NOT suite MATCHES "^DISABLED_")
      math(EXPR expected "${expected} + 1")
    endif()
  endif()
endforeach()
add_suite()
add_group_entry()
file(WRITE ${OUTPUT} "${script}")
