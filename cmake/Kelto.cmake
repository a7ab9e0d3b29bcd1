# kelto_library(NAME DIR DEPS...): one static library from every .cpp under DIR.
# Sources are globbed so that new concept files need no edit here.
function(kelto_library name dir)
  kelto_library_of_folders(${name} FOLDERS ${dir} DEPS ${ARGN})
endfunction()

# kelto_library_of_folders(NAME FOLDERS DIR... [EXCLUDE DIR...] DEPS...): one
# static library from every .cpp under the folders, less those under EXCLUDE.
function(kelto_library_of_folders name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;EXCLUDE;DEPS" ${ARGN})
  set(sources)
  foreach(dir ${ARG_FOLDERS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(dir ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${dir}/")
  endforeach()
  # Program entries stay out of the library.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} ${scope} ${ARG_DEPS})
  endif()
endfunction()

# Full debug info makes a test file's compile about a third slower; line
# tables keep every sanitizer report's files and lines. -DKELTO_TEST_DEBUG_INFO=-g
# gives the debugger the tests' variables too. Test files stay unoptimised:
# -O1 would take them half again as long to compile.
set(KELTO_TEST_DEBUG_INFO "-g1" CACHE STRING "Debug info flag of the test executables")
function(kelto_test_debug_info name)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${name} PRIVATE -O0 ${KELTO_TEST_DEBUG_INFO})
  endif()
endfunction()

# kelto_test_executable(NAME): what every test executable shares: its debug
# info, and an environment that keeps it off any lobby service it did not start.
function(kelto_test_executable name)
  kelto_test_debug_info(${name})
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/test_environment.cpp)
  # GoogleTest's headers are most of a test file's compile: made once for
  # all test executables, a cold build of the tests takes about a fifth less
  # CPU, and the build folder holds one precompiled header, not one each
  # (about 120 MB apiece under the sanitizers).
  if(KELTO_TEST_PCH)
    kelto_test_pch_target()
    target_precompile_headers(${name} REUSE_FROM kelto_test_pch)
  endif()
endfunction()
option(KELTO_TEST_PCH "Precompile the test executables' common headers" OFF)

# The one precompiled header the test executables share. It is compiled with
# the flags of a test file (the game library's include folders and
# definitions, the tests' debug info), so every test executable may use it.
function(kelto_test_pch_target)
  if(TARGET kelto_test_pch)
    return()
  endif()
  add_library(kelto_test_pch STATIC ${PROJECT_SOURCE_DIR}/tests/support/test_pch.cpp)
  target_link_libraries(kelto_test_pch PRIVATE kelto_game GTest::gtest GTest::gmock)
  kelto_test_debug_info(kelto_test_pch)
  target_precompile_headers(kelto_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <map>
                            <memory> <filesystem> <functional> <sstream> <algorithm>)
endfunction()

# kelto_test_folder(NAME DIR DEPS...): one GoogleTest executable from every .cpp under DIR.
function(kelto_test_folder name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  # The reference interpreter repeats the script engine's names by design.
  set(apart ${sources})
  list(FILTER apart INCLUDE REGEX "/reference/")
  if(apart)
    set_source_files_properties(${apart} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KELTO_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  kelto_test_executable(${name})
  kelto_register_tests(${name} "${sources}")
endfunction()

# Starting a sanitized test executable costs most of a second of CPU (the
# loader's relocations and the sanitizer's set-up), so a run of every test as
# its own process spends much of its time starting processes. With
# KELTO_TEST_SHARDS, each executable runs as a few processes instead, each
# taking every Nth test (GoogleTest's sharding); without it, every test is its
# own ctest entry, so `ctest -R Name` picks single tests.
option(KELTO_TEST_SHARDS "Register each test executable as shards instead of one ctest entry per test" OFF)
set(KELTO_TESTS_PER_SHARD 20 CACHE STRING "About how many tests one shard runs")

# kelto_register_tests(NAME SOURCES): the ctest entries of test executable NAME.
function(kelto_register_tests name sources)
  if(NOT KELTO_TEST_SHARDS)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "KELTO_HEADLESS=1" ENVIRONMENT_MODIFICATION "KELTO_LOBBY_START=set:0")
    return()
  endif()
  set(count 0)
  foreach(file ${sources})
    file(STRINGS ${file} found REGEX "^(TYPED_)?TEST(_F|_P)?\\(")
    list(LENGTH found n)
    math(EXPR count "${count} + ${n}")
  endforeach()
  math(EXPR shards "(${count} + ${KELTO_TESTS_PER_SHARD} - 1) / ${KELTO_TESTS_PER_SHARD}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${name}.shard${index} COMMAND ${name})
    set_tests_properties(${name}.shard${index} PROPERTIES TIMEOUT 1800
      ENVIRONMENT "KELTO_HEADLESS=1;KELTO_LOBBY_START=0;KELTO_LOBBY_PORT=1;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()
