# One test for ctest per GoogleTest suite of a test program, found when ctest
# runs (so a new TEST needs no re-configure). A process per suite rather than
# per test: a sanitized test process costs about half a second before its
# first line, which over hundreds of tests was most of the suite's time.
#
# Suites named in SLOW start first, slowest first: ctest learns what each test
# costs only from an earlier run, and a fresh build may otherwise leave its
# longest suite for the end, with the other cores idle.
#
# qvx_test_suites(TARGET ENVIRONMENT <list> TIMEOUT <s> [SLOW <suite>...])
set(QVX_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QvxTestSuitesList.cmake)

function(qvx_test_suites target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "ENVIRONMENT;SLOW" ${ARGN})
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  # Environment entries hold ';' only as list separators; keep them apart with '|'.
  string(REPLACE ";" "|" environment "${ARG_ENVIRONMENT}")
  string(REGEX REPLACE "^test_" "" prefix "${target}")
  string(REPLACE ";" "|" slow "${ARG_SLOW}")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(QVX_EXE \"$<TARGET_FILE:${target}>\")
set(QVX_LIST \"${list_file}\")
if(NOT EXISTS \"\${QVX_LIST}\" OR \"\${QVX_EXE}\" IS_NEWER_THAN \"\${QVX_LIST}\"
   OR \"${QVX_TEST_SUITES_SCRIPT}\" IS_NEWER_THAN \"\${QVX_LIST}\")
  execute_process(COMMAND \"${CMAKE_COMMAND}\" -DEXE=\${QVX_EXE} -DOUT=\${QVX_LIST}
                          \"-DENVIRONMENT=${environment}\" -DTIMEOUT=${ARG_TIMEOUT}
                          -DPREFIX=${prefix} \"-DSLOW=${slow}\"
                          -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR}
                          -P \"${QVX_TEST_SUITES_SCRIPT}\"
                  RESULT_VARIABLE QVX_RESULT)
  if(NOT QVX_RESULT EQUAL 0)
    add_test(${prefix}.ListsItsTests \"\${QVX_EXE}\" --gtest_list_tests)
    return()
  endif()
endif()
include(\"\${QVX_LIST}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
