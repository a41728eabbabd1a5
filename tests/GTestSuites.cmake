# Registers a GoogleTest binary with CTest as one test per suite: a suite's tests run in one process,
# so the suite pays one start of a sanitized binary instead of one per test. Run after each link
# (cmake -P) with TEST_BINARY, OUTPUT (the CTest file written), TIMEOUT and LABEL; a suite is then
# run alone with `ctest -R '^Suite$'` and one test of it with the binary's --gtest_filter.
execute_process(COMMAND "${TEST_BINARY}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_BINARY} --gtest_list_tests failed (${status}): ${errors}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  # "Suite." or "Prefix/Suite.  # TypeParam = ..." starts a suite; "  Test" or "  Test/0  # ..." a test.
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ ]+)" AND NOT suite STREQUAL "")
    # Disabled tests (run by hand) keep a suite out only when they are all it has.
    if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_" AND NOT suite MATCHES "^DISABLED_")
      list(APPEND suites "${suite}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)

set(script "")
foreach(suite IN LISTS suites)
  string(APPEND script
    "add_test([=[${suite}]=] [=[${TEST_BINARY}]=] [=[--gtest_filter=${suite}.*:-*DISABLED_*]=])\n"
    "set_tests_properties([=[${suite}]=] PROPERTIES TIMEOUT ${TIMEOUT} LABELS ${LABEL})\n")
endforeach()
file(WRITE "${OUTPUT}" "${script}")
