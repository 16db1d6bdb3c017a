# Writes the CTest registrations of one GoogleTest program (run after each
# link): one test per suite, run in one process, so that the thousand cases
# do not each pay the start of a sanitized program; suites whose names match
# ONE_EACH (cases that start the whole program, wait on servers or need a
# fresh process) keep one test per case, which also runs them side by side.
#   cmake -D EXE=... -D OUT=... -D DIR=... -D ONE_EACH=<regex> -D ENV=... -P SuiteTests.cmake
execute_process(COMMAND ${EXE} --gtest_list_tests
                WORKING_DIRECTORY ${DIR}
                OUTPUT_VARIABLE listing
                RESULT_VARIABLE rc
                TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc})")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
set(suite "")
macro(register name filter)
  string(APPEND script "add_test([=[${name}]=] [==[${EXE}]==] [=[--gtest_filter=${filter}]=] --gtest_also_run_disabled_tests)\n"
                       "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [==[${DIR}]==] ENVIRONMENT [=[${ENV}]=])\n")
endmacro()
foreach(line IN LISTS lines)
  # Drop the "# TypeParam = ..." and "# GetParam() = ..." remarks.
  string(REGEX REPLACE " *#.*" "" line "${line}")
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^  +(.+)$")
    set(case "${CMAKE_MATCH_1}")
    if(suite MATCHES "${ONE_EACH}")
      register("${suite}.${case}" "${suite}.${case}")
    endif()
  elseif(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "${ONE_EACH}")
      register("${suite}" "${suite}.*")
    endif()
  endif()
endforeach()
file(WRITE ${OUT} "${script}")
