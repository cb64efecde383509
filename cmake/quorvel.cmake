# Helpers shared by every folder: one library target per folder, its tests, its fuzz targets.

# quorvel_library(NAME SOURCES ... DEPS ...): target quorvel_NAME, alias quorvel::NAME.
function(quorvel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(quorvel_${name} STATIC ${ARG_SOURCES})
  add_library(quorvel::${name} ALIAS quorvel_${name})
  target_include_directories(quorvel_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(quorvel_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# quorvel_test(NAME SOURCES ... DEPS ...): one GoogleTest executable, registered with CTest.
# Tests run with the source folder as working directory so fixtures are found by relative path.
function(quorvel_test name)
  if(NOT QUORVEL_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# quorvel_fuzz(NAME SOURCE file CORPUS dir DEPS ...): a libFuzzer executable and a CTest test that
# replays its corpus once (hostile seeds must be refused, not crash). The timed fuzzing run is
# scripts/run-fuzz.sh.
function(quorvel_fuzz name)
  if(NOT QUORVEL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SOURCE;CORPUS" "DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCE})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY QUORVEL_FUZZ_LINES "$<TARGET_FILE:${name}> ${ARG_CORPUS}")
  if(QUORVEL_TESTS)
    add_test(NAME ${name}_corpus COMMAND ${name} -runs=0 ${ARG_CORPUS})
  endif()
endfunction()

# Writes fuzz-targets.txt in the build folder: one "executable corpus" line per fuzz target.
function(quorvel_write_fuzz_list)
  get_property(lines GLOBAL PROPERTY QUORVEL_FUZZ_LINES)
  list(JOIN lines "\n" content)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzz-targets.txt CONTENT "${content}\n")
endfunction()

# quorvel_bench(NAME SOURCES ... DEPS ...): a Google Benchmark executable.
function(quorvel_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
