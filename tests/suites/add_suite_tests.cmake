# Run by ctest before it runs anything: adds one test per GoogleTest suite of PROGRAM, named
# <PREFIX>.<suite>. One process per suite rather than per case: each process starts a
# (Q)Application under the sanitizers, which costs as much as many small cases. A suite in
# which a case skipped and none failed ends with 77 (tests/mains/run_all_tests.h) and shows
# as skipped; its output names the reasons. Every suite carries the label "suite" besides its
# program's: `ctest -L suite` runs the unit and window tests without the meta-checks and the
# benchmarks.
# A suite of USER_SUITES runs as a user of its own, whose folders lie in USER_ROOT
# (tests/isolation).
#   PROGRAM, PREFIX, TIMEOUT, ENVIRONMENT, USER_SUITES and USER_ROOT are set by the file that
#   includes this one.
include("${CMAKE_CURRENT_LIST_DIR}/../isolation/user_folders.cmake")

if(NOT EXISTS "${PROGRAM}")
  add_test("${PREFIX}.NOT_BUILT" "${PROGRAM}")
  set_tests_properties("${PREFIX}.NOT_BUILT" PROPERTIES TIMEOUT "${TIMEOUT}")
  return()
endif()

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE listed TIMEOUT 120)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${listed}):\n${listing}${listing_errors}")
endif()

# A suite is a line that does not start with a blank: "Suite." or "Prefix/Suite.  # TypeParam …".
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    add_test("${PREFIX}.${suite}" "${PROGRAM}" "--gtest_filter=${suite}.*")
    set(environment "${ENVIRONMENT}")
    list(FIND USER_SUITES "${PREFIX}.${suite}" user_suite)  # ctest's include sets no policies: no IN_LIST
    if(NOT user_suite EQUAL -1)
      tavoline_user_environment(user "${USER_ROOT}/${PREFIX}.${suite}")
      list(APPEND environment ${user})
      set_tests_properties("${PREFIX}.${suite}" PROPERTIES FIXTURES_REQUIRED user_folders)
    endif()
    set_tests_properties("${PREFIX}.${suite}" PROPERTIES
      LABELS "suite;${PREFIX}" TIMEOUT "${TIMEOUT}" ENVIRONMENT "${environment}" SKIP_RETURN_CODE 77)
  endif()
endforeach()
