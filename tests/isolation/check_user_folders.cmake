# The programs keep to folders of their own.
#
# Around test suites' own runs (a ctest fixture): each suite runs as a user of its own
# (tests/suites/add_suite_tests.cmake); STEP=prepare makes their folders before the first of
# them, STEP=check fails after the last when anything was left in one.
#   cmake -DSTEP=prepare|check -DROOT=<dir> "-DFOLDERS=<name;name>" -P check_user_folders.cmake
#
# Or programs run here twice in a row as one user, with one home, one settings file and one
# temporary folder, all in FOLDER; fails when either run failed or anything was left there.
#   cmake -DFOLDER=<dir> -DRUNS=<program|arg|arg^program|arg> -P check_user_folders.cmake
include("${CMAKE_CURRENT_LIST_DIR}/user_folders.cmake")

if(STEP STREQUAL "prepare")
  file(REMOVE_RECURSE "${ROOT}")
  foreach(name ${FOLDERS})
    tavoline_make_user_folders("${ROOT}/${name}")
  endforeach()
  return()
endif()
if(STEP STREQUAL "check")
  foreach(name ${FOLDERS})
    if(NOT IS_DIRECTORY "${ROOT}/${name}")
      message(FATAL_ERROR "the user's folders of ${name} were not made or were removed")
    endif()
    tavoline_check_user_folders("${ROOT}/${name}")
  endforeach()
  message(STATUS "the user's folders are empty")
  file(REMOVE_RECURSE "${ROOT}")
  return()
endif()

tavoline_make_user_folders("${FOLDER}")
tavoline_user_environment(environment "${FOLDER}")
foreach(entry ${environment})
  string(FIND "${entry}" "=" at)
  string(SUBSTRING "${entry}" 0 ${at} name)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${entry}" ${at} -1 value)
  set(ENV{${name}} "${value}")
endforeach()

foreach(round 1 2)
  string(REPLACE "^" ";" runs "${RUNS}")
  foreach(run ${runs})
    string(REPLACE "|" ";" command "${run}")
    execute_process(COMMAND ${command} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
    # 77: the cases that ran passed and some skipped (tests/mains/run_all_tests.h).
    if(NOT code EQUAL 0 AND NOT code EQUAL 77)
      message(FATAL_ERROR "run ${round} of ${command} failed (${code}):\n${out}")
    endif()
  endforeach()
endforeach()

tavoline_check_user_folders("${FOLDER}")
message(STATUS "two rounds passed; the user's folders are empty")
file(REMOVE_RECURSE "${FOLDER}")
