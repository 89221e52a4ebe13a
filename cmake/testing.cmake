include(GoogleTest)

# The headers every test source includes, GoogleTest's and fmt's above all, parsed once per
# build: each test executable compiles with the precompiled header of kt_test_headers
# (GoogleTest alone takes seconds to parse, and there are some seventy test sources, built in
# the developer and the sanitizer builds). Reusing it needs the same compile flags and
# definitions, hence every test target links fmt (FMT_SHARED) and the warning set as it does;
# CMake compiles with -Winvalid-pch, so a test that could not use it fails to build.
add_library(kt_test_headers OBJECT ${PROJECT_SOURCE_DIR}/cmake/test_headers.cc)
target_link_libraries(kt_test_headers PRIVATE GTest::gtest fmt::fmt kt_warnings)
target_precompile_headers(kt_test_headers PRIVATE
  <gtest/gtest.h> <fmt/format.h>
  <algorithm> <cstdint> <filesystem> <fstream> <limits> <optional> <sstream> <string>
  <string_view> <vector>)

# kt_add_test(NAME SOURCES a.cc b.cc LIBS x y): one GoogleTest executable, registered
# with ctest test by test so that a failure names the case.
function(kt_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main
                                        fmt::fmt kt_warnings)
  target_precompile_headers(${name} REUSE_FROM kt_test_headers)
  # NO_PRETTY_VALUES: a parameterised case is named by its name generator alone, without
  # the printed parameter that GoogleTest's listing appends as a comment.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "KT_PROGRAM=$<TARGET_FILE:kalmorith-taxmirlon>")
endfunction()

# kt_add_workbook_test(NAME SOURCES ... LIBS ...): a GoogleTest executable whose tests write
# workbooks into KT_WORKBOOK_DIR for the independent reader (src/main/workbook_cells_test.py).
# One ctest entry, set up as the fixture `workbooks` that the reader requires, so that ctest
# runs it first, with -R as well.
set(KT_WORKBOOK_DIR ${CMAKE_BINARY_DIR}/workbooks)
function(kt_add_workbook_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main fmt::fmt
                                        kt_warnings)
  target_precompile_headers(${name} REUSE_FROM kt_test_headers)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "KT_PROGRAM=$<TARGET_FILE:kalmorith-taxmirlon>;KT_WORKBOOK_DIR=${KT_WORKBOOK_DIR}"
    FIXTURES_SETUP workbooks)
endfunction()
