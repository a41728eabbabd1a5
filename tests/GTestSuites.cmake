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
# Each entry: a CTest name and the filter it runs.
set(names "")
set(suite "")
foreach(line IN LISTS lines)
  # "Suite." or "Prefix/Suite.  # TypeParam = ..." starts a suite; "  Test" or "  Test/0  # ..." a test.
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ ]+)" AND NOT suite STREQUAL "")
    set(test "${CMAKE_MATCH_1}")
    # Disabled tests (run by hand) keep a suite out only when they are all it has.
    if(test MATCHES "^DISABLED_" OR suite MATCHES "^DISABLED_")
    elseif(test MATCHES "/")
      # The instances of a parameterized test are shards of one long test or cases of their own:
      # each runs as a test of its own, so that they go side by side.
      list(APPEND names "${suite}.${test}")
      set(filter_${suite}.${test} "${suite}.${test}")
    else()
      list(APPEND names "${suite}")
      set(filter_${suite} "${suite}.*:-*DISABLED_*:${suite}.*/*")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES names)

set(script "")
foreach(name IN LISTS names)
  string(APPEND script
    "add_test([=[${name}]=] [=[${TEST_BINARY}]=] [=[--gtest_filter=${filter_${name}}]=])\n"
    "set_tests_properties([=[${name}]=] PROPERTIES TIMEOUT ${TIMEOUT} LABELS ${LABEL})\n")
endforeach()
file(WRITE "${OUTPUT}" "${script}")
