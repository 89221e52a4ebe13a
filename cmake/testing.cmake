# kt_add_test(NAME SOURCES a.cc b.cc LIBS x y): one GoogleTest executable, registered
# with ctest test by test so that a failure names the case.
include(GoogleTest)
function(kt_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main kt_warnings)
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
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main kt_warnings)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "KT_PROGRAM=$<TARGET_FILE:kalmorith-taxmirlon>;KT_WORKBOOK_DIR=${KT_WORKBOOK_DIR}"
    FIXTURES_SETUP workbooks)
endfunction()
