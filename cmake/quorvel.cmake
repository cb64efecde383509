# Helpers shared by every folder: one library target per folder, its tests, its fuzz targets.

# quorvel_library(NAME SOURCES ... DEPS ...): target quorvel_NAME, alias quorvel::NAME.
function(quorvel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(quorvel_${name} STATIC ${ARG_SOURCES})
  add_library(quorvel::${name} ALIAS quorvel_${name})
  target_include_directories(quorvel_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(quorvel_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_options(quorvel_${name} PRIVATE ${QUORVEL_COVERAGE_OPTIONS})
endfunction()

# Test files are compiled a few to a translation unit: the headers of GoogleTest and of the libraries
# under test are then read, and their inline code generated, once per batch instead of once per file.
# The files of a batch share their namespaces, so a test file whose helpers share a name with another
# file's of the same binary puts its code in a namespace named after the file
# (`namespace quorvel::chart::trend_test {`). Batches are cut in file-name order and move as files are
# added: -DQUORVEL_UNITY_BATCH=1000 builds each binary as one unit, which shows every clash at once.
# A batch is rebuilt when any of its files changes; -DQUORVEL_UNITY_TESTS=OFF builds every file on
# its own. The batch files include the test files by their path under the source root (not CMake's
# UNITY_BUILD, whose absolute paths would keep the compiler cache from serving another checkout).
option(QUORVEL_UNITY_TESTS "Compile test files in batches" ON)
set(QUORVEL_UNITY_BATCH 8 CACHE STRING "Test files per batch translation unit")

# quorvel_test_units(OUT NAME SOURCES ...): the translation units of test NAME, in OUT.
function(quorvel_test_units out name)
  list(LENGTH ARGN count)
  if(NOT QUORVEL_UNITY_TESTS OR count LESS 2)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(units)
  set(content)
  set(taken 0)
  set(index 0)
  foreach(source ${ARGN})
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${source})
    string(APPEND content "#include \"${path}\"\n")
    math(EXPR taken "${taken} + 1")
    math(EXPR count "${count} - 1")
    if(taken EQUAL QUORVEL_UNITY_BATCH OR count EQUAL 0)
      set(unit ${CMAKE_CURRENT_BINARY_DIR}/${name}_batches/batch_${index}.cpp)
      # Written only when the list changes, so a configure run rebuilds nothing by itself.
      file(CONFIGURE OUTPUT ${unit} CONTENT "// Generated: test files compiled as one unit.\n${content}" @ONLY)
      list(APPEND units ${unit})
      set(content)
      set(taken 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  # The test files stay in the target for editors, compiled only through their batch.
  set_source_files_properties(${ARGN} PROPERTIES HEADER_FILE_ONLY ON)
  set(${out} ${units} ${ARGN} PARENT_SCOPE)
endfunction()

# quorvel_test(NAME SOURCES ... DEPS ...): one GoogleTest executable, registered with CTest.
# Tests run with the source folder as working directory so fixtures are found by relative path.
function(quorvel_test name)
  if(NOT QUORVEL_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  quorvel_test_units(units ${name} ${ARG_SOURCES})
  add_executable(${name} ${units})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# quorvel_add_tests(PREFIX DEPS ... [GROUPS g ...] [REST] [NOT_TESTS file ...]): every
# tests/*_test.cpp of the folder goes into a GoogleTest executable. Without GROUPS all of them form
# PREFIX_tests. With GROUPS, a file whose name starts with "g_" goes into PREFIX_g_tests (one binary
# per family keeps rebuilds small); with REST the others form PREFIX_tests, without it they stop the
# configure. Any other .cpp file in tests/ must be named in NOT_TESTS (a program built by its own
# lines), so that a misnamed test file cannot be silently left out either.
function(quorvel_add_tests prefix)
  cmake_parse_arguments(ARG "REST" "" "DEPS;GROUPS;NOT_TESTS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  list(SORT sources)
  set(rest)
  foreach(group ${ARG_GROUPS})
    set(group_${group})
  endforeach()
  foreach(source ${sources})
    get_filename_component(file_name ${source} NAME)
    if(NOT file_name MATCHES "_test\\.cpp$")
      if(NOT file_name IN_LIST ARG_NOT_TESTS)
        message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/tests/${file_name} is not a test file "
          "(test files end in _test.cpp); rename it or list it in NOT_TESTS of quorvel_add_tests")
      endif()
      continue()
    endif()
    set(taken FALSE)
    foreach(group ${ARG_GROUPS})
      string(LENGTH "${group}_" prefix_length)
      string(SUBSTRING "${file_name}" 0 ${prefix_length} head)
      if(head STREQUAL "${group}_")
        list(APPEND group_${group} ${source})
        set(taken TRUE)
        break()
      endif()
    endforeach()
    if(NOT taken)
      if(ARG_GROUPS AND NOT ARG_REST)
        list(JOIN ARG_GROUPS ", " group_list)
        message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/tests/${file_name} is in no test binary: "
          "begin its name with one of the groups (${group_list}) or add a group to quorvel_add_tests")
      endif()
      list(APPEND rest ${source})
    endif()
  endforeach()
  foreach(group ${ARG_GROUPS})
    if(group_${group})
      quorvel_test(${prefix}_${group}_tests SOURCES ${group_${group}} DEPS ${ARG_DEPS})
    endif()
  endforeach()
  if(rest)
    quorvel_test(${prefix}_tests SOURCES ${rest} DEPS ${ARG_DEPS})
  endif()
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
  target_compile_options(${name} PRIVATE ${QUORVEL_COVERAGE_OPTIONS})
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
