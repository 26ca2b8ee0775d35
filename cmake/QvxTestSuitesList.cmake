# Run by ctest (cmake -P): lists the suites of EXE and writes OUT, a test per
# suite that runs every test of it in one process, named PREFIX.<suite>.
string(REPLACE "|" ";" environment "${ENVIRONMENT}")
string(REPLACE "|" ";" slow "${SLOW}")
# The listing runs under the same sanitizers, without leak checks.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen
                        ASAN_OPTIONS=detect_leaks=0 "${EXE}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed: ${result}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(out "")
foreach(line IN LISTS lines)
  # Suites start in the first column and end in '.'; tests are indented.
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    # Two programs may hold suites of one name: the program's name keeps them apart.
    set(name "${PREFIX}.${suite}")
    string(APPEND out "add_test([=[${name}]=] [=[${EXE}]=] [=[--gtest_filter=${suite}.*]=])\n"
           "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKDIR}]=]"
           " TIMEOUT ${TIMEOUT} ENVIRONMENT [==[${environment}]==])\n")
    # The first of SLOW costs most.
    list(FIND slow "${suite}" at)
    if(at GREATER_EQUAL 0)
      math(EXPR cost "1000 - ${at}")
      string(APPEND out "set_tests_properties([=[${name}]=] PROPERTIES COST ${cost})\n")
    endif()
  endif()
endforeach()
if(out STREQUAL "")
  message(FATAL_ERROR "${EXE} lists no tests")
endif()
file(WRITE "${OUT}" "${out}")
