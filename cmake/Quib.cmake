# Helpers that keep each test, fuzz and benchmark target to one line.
#
# A program's own source is compiled into its test programs with QUIB_NO_MAIN,
# which leaves out its main(): the tests call the program's real functions and
# read its real globals, linked against the real Allegro. No code is copied.

# quib_program_build(NAME PROGRAM_SOURCE OUTPUT_FOLDER SOURCE...)
# The part all of them share: an executable of SOURCE..., which #includes
# QUIB_PROGRAM_SOURCE, built with QUIB_NO_MAIN, the test support headers, the
# datafile's path and Allegro, into BUILD/OUTPUT_FOLDER. Headers of the tools
# are included by their path from the top of the tree ("data/level_text.h").
function(quib_program_build name program_source folder)
  add_executable(${name} ${ARGN})
  target_compile_definitions(${name} PRIVATE QUIB_NO_MAIN
    QUIB_PROGRAM_SOURCE="${CMAKE_SOURCE_DIR}/${program_source}"
    QUIB_DAT_PATH="${QUIB_DAT}"
    QUIB_ART_DIR="${CMAKE_BINARY_DIR}/data/art"
    QUIB_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE PkgConfig::ALLEGRO)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${folder})
  if(TARGET quib_dat)
    add_dependencies(${name} quib_dat)
  endif()
endfunction()

# quib_unit_test(NAME PROGRAM_SOURCE TEST_SOURCE...)
function(quib_unit_test name program_source)
  find_package(GTest REQUIRED)
  quib_program_build(${name} ${program_source} tests ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest_main)
  include(GoogleTest)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
endfunction()

# quib_fuzz_target(NAME PROGRAM_SOURCE FUZZ_SOURCE)
# A libFuzzer target (clang: -fsanitize=fuzzer,address,undefined) built from
# the program's own source with QUIB_NO_MAIN, into BUILD/fuzz/NAME, and a
# ctest test (label "fuzz") that runs it for QUIB_FUZZ_SECONDS from the
# committed seeds (new inputs go to BUILD/fuzz/). NAME is fuzz_PROGRAM_WHAT,
# and the seeds are those of WHAT, tests/fuzz/corpus/WHAT/: the two programs'
# targets of one reader start from the same seeds.
function(quib_fuzz_target name program_source source)
  quib_program_build(${name} ${program_source} fuzz ${source})
  string(REGEX REPLACE "^fuzz_[a-z]+_" "" what ${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz)
  set(sanitizers -fsanitize=fuzzer,address,undefined)
  target_compile_options(${name} PRIVATE ${sanitizers} -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer -g)
  target_link_options(${name} PRIVATE ${sanitizers})
  math(EXPR limit "${QUIB_FUZZ_SECONDS} + 120")
  add_test(NAME ${name}
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/fuzz/run_target.sh $<TARGET_FILE:${name}>
      ${QUIB_FUZZ_SECONDS} ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${what}
      ${CMAKE_BINARY_DIR}/fuzz/${name}.work)
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT ${limit})
endfunction()

# quib_benchmark(NAME PROGRAM_SOURCE BENCH_SOURCE...)
# A Google Benchmark program built from the program's own source with
# QUIB_NO_MAIN, into BUILD/bench/NAME. Not a test: tools/bench.sh runs it.
function(quib_benchmark name program_source)
  find_package(benchmark REQUIRED)
  quib_program_build(${name} ${program_source} bench ${ARGN})
  target_link_libraries(${name} PRIVATE benchmark::benchmark)
endfunction()
