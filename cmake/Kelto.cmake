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
# gives the debugger the tests' variables too.
set(KELTO_TEST_DEBUG_INFO "-g1" CACHE STRING "Debug info flag of the test executables")
function(kelto_test_debug_info name)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${name} PRIVATE ${KELTO_TEST_DEBUG_INFO})
  endif()
endfunction()

# kelto_test_folder(NAME DIR DEPS...): one GoogleTest executable from every .cpp under DIR.
function(kelto_test_folder name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KELTO_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  kelto_test_debug_info(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "KELTO_HEADLESS=1")
endfunction()
