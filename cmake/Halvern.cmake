# Helpers shared by every folder's CMakeLists.txt.

# hv_sources(<out-var> <dir>): the .cpp and .h files directly in <dir>,
# re-globbed at build time so a new unit needs no CMake edit.
function(hv_sources out dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# hv_library(<name> <SHARED|STATIC|MODULE> DIR <dir> [SUBDIRS <subs...>] [LINK <libs...>]
#            [PUBLIC_INCLUDE <dirs...>])
# A folder's library from the sources in <dir> and in the named subfolders of
# <dir>. Until the folder holds a .cpp file it is an interface library, so
# dependents link to it already.
function(hv_library name kind)
  cmake_parse_arguments(A "" "DIR" "SUBDIRS;LINK;PUBLIC_INCLUDE" ${ARGN})
  hv_sources(all ${A_DIR})
  foreach(sub ${A_SUBDIRS})
    hv_sources(more ${A_DIR}/${sub})
    list(APPEND all ${more})
  endforeach()
  set(srcs ${all})
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  if(srcs)
    add_library(${name} ${kind} ${all})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${A_PUBLIC_INCLUDE})
    target_link_libraries(${name} PUBLIC ${A_LINK})
    if(kind STREQUAL "MODULE")
      set_target_properties(${name} PROPERTIES PREFIX "")
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR} ${A_PUBLIC_INCLUDE})
    target_link_libraries(${name} INTERFACE ${A_LINK})
  endif()
  if(NOT kind STREQUAL "MODULE")
    set_property(GLOBAL APPEND PROPERTY HV_LIBRARIES ${name})
  endif()
endfunction()

# hv_test_suite(<folder> [SUBDIRS <subs...>] LINK <libs...>): one GoogleTest
# program per test folder and the named subfolders that mirror its library's,
# named tests_<folder>, each test registered with CTest.
function(hv_test_suite folder)
  cmake_parse_arguments(A "" "" "SUBDIRS;LINK" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub ${A_SUBDIRS})
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND srcs ${more})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(tests_${folder} ${srcs})
  target_link_libraries(tests_${folder} PRIVATE ${A_LINK} GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(tests_${folder} PRIVATE
    HV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  hv_register_tests(tests_${folder})
endfunction()

# Suites whose cases each get a process of their own (see SuiteTests.cmake):
# the end-to-end and hostile-peer cases, which run side by side, suites whose
# cases rely on a fresh process, and suites whose cases fork (a child of a
# process that runs other cases' threads inherits their locks and state).
set(HV_TESTS_ONE_EACH "E2E|EndToEnd|Hostile|PowerLoss|^LookupFeedsTest$|^MainFormTest$|^TabSheetFormTest$|^MarketCommandsTest$|\
^RegistryTest$|^FolderScan$|^Collections$|^MailSlot$|^StorageCrash$|^HistoryCache$|^StreamsTest$|^WorkspaceFixture$|\
^CriticalSectionEx$")

# Tests that run for minutes (each starts the whole program, or kills and
# recovers a store at every step): started first by a run without timings.
set(HV_TESTS_HEAVY "E2E|EndToEnd|Hostile|PowerLoss|^LookupFeedsTest\\.|^MainCommands$")

# What each test entry holds of the machine while it runs, as CTest
# resources, for the run of the Makefile's test target, which gives CTest a
# resource spec of two "cores" slots for each job and one "waiters" slot for
# each (without a spec CTest ignores them). An entry that computes holds two
# cores slots; an entry that mostly waits (the program under a display
# server, peers that answer late) holds one cores slot and one waiters slot.
# So a run of N jobs runs N computing entries at once, or fewer beside
# waiting ones, and never more waiting ones than the resource file's waiters slots
# (the Makefile gives one for each two jobs).
set(HV_TESTS_WAITING "E2E|EndToEnd|Hostile")
set(HV_TEST_COMPUTES "cores:2")
set(HV_TEST_WAITS "cores:1,waiters:1")
# Entries that keep a program under a display busy on purpose (floods) or
# watch the cores themselves: a display's turn and a computing entry's cores.
set(HV_TESTS_FLOODING "Flood|ClockWatch")
set(HV_TEST_FLOODS "cores:2,waiters:1")

# Where each registered GoogleTest entry leaves its counts for
# scripts/test-summary.py, and where the registration lists the entries of
# each program that a run leaves counts of ("<program>.entries", written when
# the program is linked) and the programs registered ("programs", written by
# the configure run, so that a program no longer registered is not expected
# and one registered but never built is told).
set(HV_TEST_RESULTS ${CMAKE_BINARY_DIR}/test-results)
set(HV_TEST_ENTRIES ${CMAKE_BINARY_DIR}/test-entries)

# hv_register_tests(<target> [ONE_EACH <regex>] [INTO <folder>] [TIMEOUT <seconds>]):
# registers the suites of a GoogleTest program with CTest each time it is
# linked, in the tests of the current folder, or, with INTO, in a test folder
# of their own (run with ctest --test-dir <folder>) that holds the tests of
# every program registered into it, whose entries leave their counts in
# <folder>/results and are listed in <folder>/entries. TIMEOUT bounds each
# entry of the program.
function(hv_register_tests target)
  cmake_parse_arguments(A "" "ONE_EACH;INTO;TIMEOUT" "" ${ARGN})
  if(NOT DEFINED A_ONE_EACH)
    set(A_ONE_EACH "${HV_TESTS_ONE_EACH}")
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  if(A_INTO)
    set(out ${A_INTO}/${target}_suites.cmake)
    set(results ${A_INTO}/results)
    set(entries ${A_INTO}/entries/${target}.entries)
  else()
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
    set(results ${HV_TEST_RESULTS})
    set(entries ${HV_TEST_ENTRIES}/${target}.entries)
  endif()
  add_custom_command(OUTPUT ${out} ${entries}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${target}> -D OUT=${out} -D ENTRIES=${entries}
            -D DIR=${CMAKE_CURRENT_BINARY_DIR} "-D ONE_EACH=${A_ONE_EACH}" "-D HEAVY=${HV_TESTS_HEAVY}"
            "-D WAITING=${HV_TESTS_WAITING}" "-D COMPUTES=${HV_TEST_COMPUTES}" "-D WAITS=${HV_TEST_WAITS}"
            "-D FLOODING=${HV_TESTS_FLOODING}" "-D FLOODS=${HV_TEST_FLOODS}"
            -D ENV=QT_QPA_PLATFORM=offscreen "-D TIMEOUT=${A_TIMEOUT}"
            -D PYTHON=${Python3_EXECUTABLE} -D RUNNER=${CMAKE_SOURCE_DIR}/scripts/run-gtest.py
            -D RESULTS=${results}
            -P ${CMAKE_SOURCE_DIR}/cmake/SuiteTests.cmake
    DEPENDS ${target} ${CMAKE_SOURCE_DIR}/cmake/SuiteTests.cmake
    VERBATIM)
  add_custom_target(${target}_suites ALL DEPENDS ${out})
  get_filename_component(listed ${entries} DIRECTORY)
  get_property(listing GLOBAL PROPERTY "HV_PROGRAMS_${listed}")
  if(listing)
    file(APPEND ${listed}/programs "${target}\n")
  else()
    file(WRITE ${listed}/programs "${target}\n")
    set_property(GLOBAL PROPERTY "HV_PROGRAMS_${listed}" ON)
  endif()
  set(registration
      "if(EXISTS \"${out}\")\n  include(\"${out}\")\nelse()\n"
      "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  if(A_INTO)
    # The folder's test file, written afresh by the first program of a
    # configure run registered into it.
    get_property(started GLOBAL PROPERTY "HV_INTO_${A_INTO}")
    if(started)
      file(APPEND ${A_INTO}/CTestTestfile.cmake ${registration})
    else()
      file(WRITE ${A_INTO}/CTestTestfile.cmake ${registration})
      set_property(GLOBAL PROPERTY "HV_INTO_${A_INTO}" ON)
    endif()
    return()
  endif()
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(WRITE ${include} ${registration})
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# A fuzz target over one reader of outside input. In the test configuration
# it is a plain program (tests/FuzzDriver.cpp) that `make test` runs over its
# seed corpus and inputs mutated from it; with -DHV_FUZZ=ON under clang it
# links libFuzzer instead.
function(hv_fuzz_target name)
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LINK})
  if(HV_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/FuzzDriver.cpp)
    add_test(NAME ${name} COMMAND ${name} -runs=3000 ${A_CORPUS})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300
                                            RESOURCE_GROUPS ${HV_TEST_COMPUTES})
  endif()
endfunction()
