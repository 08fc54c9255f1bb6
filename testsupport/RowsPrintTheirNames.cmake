# Lists the tests of PROGRAM and fails when a row prints as bytes
# ("GetParam() = 80-byte object <3B-BB ...>") instead of by its name.
execute_process(COMMAND ${PROGRAM} --gtest_list_tests OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed: ${status}")
endif()
string(REGEX MATCHALL "[^\n]*-byte object <[^\n]*" bytes "${listing}")
if(bytes)
  list(JOIN bytes "\n" shown)
  message(FATAL_ERROR "rows without a PrintTo that names them:\n${shown}")
endif()
