# tkw_program(name SOURCES ... LIBS ...): a program that lands at build/<name>.
function(tkw_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

# Every test's temporary files go into one directory of this build's own,
# TMPDIR for every test: the scratch directories (tests/support/
# scratch_dir.h), the scripts' work directories, what the programs under
# test write to the temporary directory (a caller's text kept when the board
# cannot take it) and what the tools they run leave there. A fixture makes
# it afresh before the tests and removes it, with whatever a test killed
# part way left in it, after them. It lies in the system's temporary
# directory, not in the build tree: every path of a board's configuration
# holds at most 64 characters, and the tests that run a program as another
# user need a directory that user can reach.
string(MD5 tkw_build_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${tkw_build_hash}" 0 6 tkw_build_hash)
if(DEFINED ENV{TMPDIR} AND NOT "$ENV{TMPDIR}" STREQUAL "")
  set(TKW_TEST_TMPDIR "$ENV{TMPDIR}/tkw${tkw_build_hash}")
else()
  set(TKW_TEST_TMPDIR "/tmp/tkw${tkw_build_hash}")
endif()

# tkw_test_scratch(test...): tests added with add_test get the same.
function(tkw_test_scratch)
  set_tests_properties(${ARGN} PROPERTIES
    ENVIRONMENT "TMPDIR=${TKW_TEST_TMPDIR}" FIXTURES_REQUIRED tkw_scratch)
endfunction()

# tkw_test(name SOURCES ... LIBS ...): a GoogleTest binary registered with
# CTest, with the shared test helpers (tests/support).
function(tkw_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tkw_test_support GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    TKW_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TKW_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Every parameterised suite names its cases; the parameter's value would
  # only add a hex dump of the case struct to each CTest name.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
    PROPERTIES TIMEOUT 300 ENVIRONMENT "TMPDIR=${TKW_TEST_TMPDIR}" FIXTURES_REQUIRED tkw_scratch)
endfunction()

# tkw_benchmark(name SOURCES ... LIBS ...): a Google Benchmark program (not run by CTest).
function(tkw_benchmark name)
  if(NOT TKW_BENCH OR NOT benchmark_FOUND)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    TKW_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TKW_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# tkw_fuzzer(name SOURCES ... LIBS ... SEEDS dir): with TKW_FUZZ a libFuzzer
# target, part of `tkw_fuzzers`, and a test (label "fuzz") that runs it for a
# few seconds from the seeds in dir, failing on a crash, a sanitizer report, a
# leak or an input that hangs. Otherwise a test that replays every seed in dir
# through the same entry point, so the target keeps building and its seeds
# keep running.
set(TKW_FUZZ_SECONDS 5 CACHE STRING "How long each fuzz test runs its target")
function(tkw_fuzzer name)
  cmake_parse_arguments(F "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  if(TKW_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    add_dependencies(tkw_fuzzers ${name})
    # New inputs go to a corpus in the build tree, never into the seeds;
    # crash inputs are kept beside it to replay.
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.fuzz)
    file(MAKE_DIRECTORY ${work}/corpus)
    add_test(NAME ${name}_fuzz
      COMMAND ${name} -max_total_time=${TKW_FUZZ_SECONDS} -runs=1000000 -timeout=20
              -print_final_stats=1 -artifact_prefix=${work}/ ${work}/corpus ${F_SEEDS}
      WORKING_DIRECTORY ${work})
    set_tests_properties(${name}_fuzz PROPERTIES LABELS fuzz TIMEOUT 300)
    tkw_test_scratch(${name}_fuzz)
  else()
    add_executable(${name}_replay ${F_SOURCES} ${CMAKE_SOURCE_DIR}/tests/fuzz_replay_main.cpp)
    target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
    add_test(NAME ${name}_seeds COMMAND ${name}_replay ${F_SEEDS})
    set_tests_properties(${name}_seeds PROPERTIES TIMEOUT 300)
    tkw_test_scratch(${name}_seeds)
  endif()
endfunction()

# tkw_header_check(name): every header of this folder compiled alone, each
# in a file of its own that includes nothing else first, so a header that
# leans on an include another header happened to bring in fails the build.
# Each is included twice, which also checks its include guard.
function(tkw_header_check name)
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(checks)
  foreach(header IN LISTS headers)
    string(MAKE_C_IDENTIFIER ${header} stem)
    set(check ${CMAKE_CURRENT_BINARY_DIR}/header_check/${stem}.cpp)
    set(text "#include \"${header}\"\n#include \"${header}\"\n")
    if(EXISTS ${check})
      file(READ ${check} old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${check} "${text}")
    endif()
    list(APPEND checks ${check})
  endforeach()
  add_library(${name} OBJECT ${checks})
endfunction()
