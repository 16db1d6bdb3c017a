# Writes the CTest registrations of one GoogleTest program (run after each
# link): one test per suite, run in one process, so that the thousand cases
# do not each pay the start of a sanitized program; suites whose names match
# ONE_EACH (cases that start the whole program, wait on servers, fork or need
# a fresh process) keep one test per case, which also runs them side by side.
# Each test runs through scripts/run-gtest.py, which fails it unless every
# case it lists ran and passed, and marks it skipped (status 77) when a case
# skipped. DISABLED_ cases stay disabled: they are not listed, and a suite or
# case test with nothing else to run is registered as disabled.
# ENTRIES gets one line per test that runs, "<name>\t<cases>": what
# scripts/test-summary.py expects a result of after a run.
# Tests whose names match HEAVY (those that run for minutes) get a high COST,
# so that a first run, which has no timings yet, starts them first instead of
# leaving one of them to run alone at the end. Tests whose names match
# WAITING (they mostly wait) hold the resources WAITS, those matching
# FLOODING (a program under a display kept busy on purpose, or a watch of the
# cores) FLOODS, the others COMPUTES (see HV_TESTS_WAITING).
#   cmake -D EXE=... -D OUT=... -D ENTRIES=... -D DIR=... -D ONE_EACH=<regex> -D HEAVY=<regex> -D ENV=...
#         -D WAITING=<regex> -D WAITS=<resource groups> -D COMPUTES=<resource groups>
#         -D FLOODING=<regex> -D FLOODS=<resource groups>
#         -D TIMEOUT=<seconds, or empty>
#         -D PYTHON=... -D RUNNER=<run-gtest.py> -D RESULTS=<folder> -P SuiteTests.cmake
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
set(entries "")
macro(register name filter count)
  if(${count} EQUAL 0)
    string(APPEND script "add_test([=[${name}]=] [==[${EXE}]==] [=[--gtest_filter=${filter}]=])\n"
                         "set_tests_properties([=[${name}]=] PROPERTIES DISABLED TRUE)\n")
  else()
    string(APPEND entries "${name}\t${count}\n")
    string(APPEND script "add_test([=[${name}]=] [==[${PYTHON}]==] [==[${RUNNER}]==] [==[${RESULTS}]==] [=[${name}]=] ${count} "
                         "[==[${EXE}]==] [=[--gtest_filter=${filter}]=])\n"
                         "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [==[${DIR}]==] "
                         "ENVIRONMENT [=[${ENV}]=] SKIP_RETURN_CODE 77)\n")
    if(NOT TIMEOUT STREQUAL "")
      string(APPEND script "set_tests_properties([=[${name}]=] PROPERTIES TIMEOUT ${TIMEOUT})\n")
    endif()
    if(NOT FLOODING STREQUAL "" AND "${name}" MATCHES "${FLOODING}")
      string(APPEND script "set_tests_properties([=[${name}]=] PROPERTIES RESOURCE_GROUPS [=[${FLOODS}]=])\n")
    elseif(NOT WAITING STREQUAL "" AND "${name}" MATCHES "${WAITING}")
      string(APPEND script "set_tests_properties([=[${name}]=] PROPERTIES RESOURCE_GROUPS [=[${WAITS}]=])\n")
    elseif(NOT COMPUTES STREQUAL "")
      string(APPEND script "set_tests_properties([=[${name}]=] PROPERTIES RESOURCE_GROUPS [=[${COMPUTES}]=])\n")
    endif()
    if(NOT HEAVY STREQUAL "" AND "${name}" MATCHES "${HEAVY}")
      string(APPEND script "set_tests_properties([=[${name}]=] PROPERTIES COST 1000)\n")
    endif()
  endif()
endmacro()
set(suite "")
set(suite_cases 0)
macro(end_suite)
  if(NOT suite STREQUAL "" AND NOT suite MATCHES "${ONE_EACH}")
    register("${suite}" "${suite}.*" ${suite_cases})
  endif()
endmacro()
foreach(line IN LISTS lines)
  # Drop the "# TypeParam = ..." and "# GetParam() = ..." remarks.
  string(REGEX REPLACE " *#.*" "" line "${line}")
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^  +(.+)$")
    set(case "${CMAKE_MATCH_1}")
    set(live 1)
    if("${suite}.${case}" MATCHES "^DISABLED_|/DISABLED_|\\.DISABLED_")
      set(live 0)
    endif()
    math(EXPR suite_cases "${suite_cases} + ${live}")
    if(suite MATCHES "${ONE_EACH}")
      register("${suite}.${case}" "${suite}.${case}" ${live})
    endif()
  elseif(line MATCHES "^([^ ].*)\\.$")
    set(next "${CMAKE_MATCH_1}")
    end_suite()
    set(suite "${next}")
    set(suite_cases 0)
  endif()
endforeach()
end_suite()
file(WRITE ${ENTRIES} "${entries}")
file(WRITE ${OUT} "${script}")
