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
  gtest_discover_tests(tests_${folder}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
