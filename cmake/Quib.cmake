# Helpers that keep each test, fuzz and benchmark target to one line.
#
# A program's own source is compiled into its test programs with QUIB_NO_MAIN,
# which leaves out its main(): the tests call the program's real functions and
# read its real globals, linked against the real Allegro. No code is copied.

# quib_unit_test(NAME PROGRAM_SOURCE TEST_SOURCE...)
function(quib_unit_test name program_source)
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARGN})
  target_compile_definitions(${name} PRIVATE QUIB_NO_MAIN
    QUIB_PROGRAM_SOURCE="${CMAKE_SOURCE_DIR}/${program_source}"
    QUIB_DAT_PATH="${QUIB_DAT}"
    QUIB_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_link_libraries(${name} PRIVATE PkgConfig::ALLEGRO GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(${name} quib_dat)
  include(GoogleTest)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
endfunction()
