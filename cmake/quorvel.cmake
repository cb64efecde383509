# Helpers shared by every folder: one library target per folder, its tests, its fuzz targets.

# The optimization of the libraries that drive the computing ones (the commands, the window, the
# shell), after the build type's: test.sh builds them at -O0, half the compile time of -O1 under the
# sanitizers, while the libraries that compute (cells, formulas, files, charts) stay at the build
# type's level, as the tests spend their time there. The window's drawing layer (ui_platform: shapes
# to triangles, text to glyphs, every frame of every window test) counts as computing: at -O0 it was
# most of the window tests' own CPU (the ribbon-and-menu walk 110 s on one core, 42 s at -O1), for
# some twenty seconds more of compiling.
set(QUORVEL_DRIVER_OPTIMIZE "" CACHE STRING "Extra compile options of the driving libraries (e.g. -O0)")
set(QUORVEL_DRIVER_LIBRARIES "^(engine|shell|plenk_ui|ui|ui_([^p].*|p[^l].*))$" CACHE STRING
    "The libraries QUORVEL_DRIVER_OPTIMIZE applies to (a regular expression over library names)")

# One precompiled header of the standard headers and the JSON library for the libraries' units,
# parsed once a build instead of once a unit. Three of them: a precompiled header holds the level of
# optimization it was made at, and the driving libraries take another (QUORVEL_DRIVER_OPTIMIZE); those
# of them that link the model a third, which adds the model's headers and carries its code (HEADERS:
# quorvel_pch_codegen, below). Off by default, as the tests' (QUORVEL_TEST_PCH): its file holds the
# build folder's paths, which the compiler cache cannot share between checkouts; .ci/run, always cold,
# turns it on.
option(QUORVEL_LIBRARY_PCH "Compile the library files against a precompiled header" OFF)
function(quorvel_library_pch_target name)
  if(TARGET ${name})
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "OPTIONS;LIBRARIES;HEADERS" ${ARGN})
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/library_pch.cpp)
  # -pthread, which a header made with must be used with: a library given it by a dependency (through
  # its pkg-config) could not use one made without, so every library takes it (quorvel_library).
  target_compile_options(${name} PRIVATE ${QUORVEL_LIBRARY_COVERAGE_OPTIONS} -pthread ${ARG_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
  target_precompile_headers(${name} PRIVATE
    <nlohmann/json.hpp>
    <algorithm> <array> <cmath> <cstddef> <cstdint> <cstdlib> <cstring> <functional> <limits> <map> <memory>
    <optional> <set> <span> <string> <string_view> <unordered_map> <utility> <variant> <vector> ${ARG_HEADERS})
  if(ARG_HEADERS)
    # The header's code (quorvel_pch_codegen), in an archive of its own that the libraries compiled
    # against it link: a program pulls it in when it calls any of that code.
    quorvel_pch_codegen(${name})
    add_library(${name}_archive STATIC $<TARGET_OBJECTS:${name}_code>)
    set_target_properties(${name}_archive PROPERTIES LINKER_LANGUAGE CXX)
    target_link_libraries(${name}_archive PUBLIC ${ARG_LIBRARIES})
    # As for the test files' header (quorvel_link_pch_code): the object holds every inline function
    # of its headers, some calling what no library of the program defines, which the linker drops.
    target_link_options(${name}_archive INTERFACE LINKER:--gc-sections)
  endif()
endfunction()

# A precompiled header that carries its own code (QUORVEL_PCH_CODEGEN, clang only): the inline
# functions of its headers, and the template instantiations made while it was built, are generated
# once, in an object compiled from the header itself, instead of in every unit that reads it; those
# units only refer to them. Most of a test unit's time is the generation of its code (three quarters
# of the largest, at -O0 under AddressSanitizer), and two fifths of the test objects' code were copies
# of functions another test object holds as well (54 of 130 MB with the plain header, 26 of 99 now,
# mostly those of the standard containers of the project's records). The object is
# compiled with the header's own options (sanitizers and coverage included), and the programs link
# it among their own files, so quorvel_link_libraries_first still puts the computing libraries'
# copies ahead of it. The test files' and fuzz harnesses' headers carry their code (QUORVEL_TEST_PCH),
# and so does the header of the driving libraries that link the model (quorvel_library_pch_target),
# which makes the standard, JSON and model instantiations their units make most
# (cmake/library_pch_instances.hpp, cmake/test_pch_model_instances.hpp): two thirds of those
# libraries' functions that any unit may make were copies another of their units made as well (56 of
# 89 MB; 21 of 47 now), and their units took 279, 294 and 285 CPU-s instead of 421, 406 and 431 in
# cold builds alternating with the old (-j6, at a load of 6 to 33), for 35 more of their headers. Without those instantiations the code in the header saved
# nothing (an engine unit at -O0 took 48.9 CPU-s against the header with its code, 48.8 without).
# The computing libraries' header carries none: at -O1 a unit still optimizes every function of the
# header it may inline, so an xlsx unit took 3 % less (89.3 CPU-s to 86.5), and the header's object
# alone 30. .ci/run gives the cold build's figures.
option(QUORVEL_PCH_CODEGEN "Generate the precompiled headers' code once, in an object of their own" ON)
set(QUORVEL_PCH_CODE OFF)
if(QUORVEL_PCH_CODEGEN AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(QUORVEL_PCH_CODE ON)
endif()

# quorvel_pch_codegen(TARGET): with QUORVEL_PCH_CODEGEN, the header of object library TARGET (made
# by target_precompile_headers) carries its code, and object library TARGET_code holds it, compiled
# with TARGET's options.
function(quorvel_pch_codegen target)
  if(NOT QUORVEL_PCH_CODE)
    return()
  endif()
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(pch ${binary_dir}/CMakeFiles/${target}.dir/cmake_pch.hxx.pch)
  add_library(${target}_code OBJECT ${pch})
  get_target_property(options ${target} COMPILE_OPTIONS)
  target_compile_options(${target}_code PRIVATE ${options})
  # CMake makes the header with -Xclang -emit-pch, which the driver's -fpch-codegen does not reach.
  target_compile_options(${target} PRIVATE "SHELL:-Xclang -fmodules-codegen")
  # No compiler cache: it cannot read a header as its input. "-x none" undoes the "-x c++" CMake
  # gives a file whose language is set, so that the compiler reads the file as a precompiled header;
  # such an input writes no dependency file (the header's own rule lists its dependencies).
  set_target_properties(${target}_code PROPERTIES CXX_COMPILER_LAUNCHER "")
  set_source_files_properties(${pch} PROPERTIES
    GENERATED ON LANGUAGE CXX SKIP_PRECOMPILE_HEADERS ON OBJECT_DEPENDS ${pch}
    COMPILE_OPTIONS "-x;none;-Wno-unused-command-line-argument")
endfunction()

# quorvel_link_pch_code(PROGRAM PCH): PROGRAM, whose files read the precompiled header of object
# library PCH, links that header's code (quorvel_pch_codegen). The object holds every inline function
# of the header's headers, some of which call what no library of the program defines (GoogleTest's
# printers of char8_t text, which Debian's build of it leaves out); the linker drops the functions
# nothing calls (--gc-sections) before it looks for what they call.
function(quorvel_link_pch_code program pch)
  if(TARGET ${pch}_code)
    target_link_libraries(${program} PRIVATE ${pch}_code)
    target_link_options(${program} PRIVATE LINKER:--gc-sections)
  endif()
endfunction()

# quorvel_library(NAME SOURCES ... DEPS ...): target quorvel_NAME, alias quorvel::NAME. Its .cpp
# files, including those added later with target_sources, are compiled in batches
# (quorvel_batch_libraries below).
# QUORVEL_WERROR: a compiler warning in a library's own files fails the build (test.sh's GCC stage).
# The test files are not held to it: GCC takes GoogleTest's assertions written in an unbraced `if` for
# a dangling `else`, and the tests' records leave fields to their defaults.
option(QUORVEL_WERROR "Fail on a compiler warning in the libraries' files" OFF)

function(quorvel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(quorvel_${name} STATIC ${ARG_SOURCES})
  if(QUORVEL_WERROR)
    target_compile_options(quorvel_${name} PRIVATE -Werror)
  endif()
  add_library(quorvel::${name} ALIAS quorvel_${name})
  target_include_directories(quorvel_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(quorvel_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_options(quorvel_${name} PRIVATE ${QUORVEL_LIBRARY_COVERAGE_OPTIONS})
  set(pch quorvel_library_pch)
  if(QUORVEL_DRIVER_OPTIMIZE AND name MATCHES "${QUORVEL_DRIVER_LIBRARIES}")
    target_compile_options(quorvel_${name} PRIVATE ${QUORVEL_DRIVER_OPTIMIZE})
    set(pch quorvel_library_pch_driving)
  endif()
  if(QUORVEL_LIBRARY_PCH)
    if(pch STREQUAL "quorvel_library_pch")
      quorvel_library_pch_target(${pch})
    else()
      quorvel_linked_libraries(libraries quorvel_${name})
      if(QUORVEL_PCH_CODE AND quorvel_model IN_LIST libraries)
        # The driving libraries that link the model: their header carries its code (see above).
        set(pch quorvel_library_pch_driving_model)
        quorvel_library_pch_target(${pch} OPTIONS ${QUORVEL_DRIVER_OPTIMIZE} LIBRARIES quorvel::model
          HEADERS ${PROJECT_SOURCE_DIR}/cmake/library_pch_instances.hpp
                  ${PROJECT_SOURCE_DIR}/cmake/test_pch_model_instances.hpp)
      else()
        quorvel_library_pch_target(${pch} OPTIONS ${QUORVEL_DRIVER_OPTIMIZE})
      endif()
    endif()
    target_precompile_headers(quorvel_${name} REUSE_FROM ${pch})
    target_compile_options(quorvel_${name} PRIVATE -pthread)
    if(TARGET ${pch}_archive)
      target_link_libraries(quorvel_${name} PRIVATE ${pch}_archive)
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY QUORVEL_LIBRARIES quorvel_${name})
endfunction()

# Source files are compiled a few to a translation unit (a batch): the headers they share (the
# standard library, the model, GoogleTest) are then read, and their inline code generated, once per
# batch instead of once per file. That halves the CPU time of a cold build.
#
# The rule that comes with it: the files of a batch share one translation unit, so a file-local name
# (anonymous namespace, `static`) is seen by the files after it in the same batch. Two files of one
# library (or one test binary) must not both define the same file-local name: a helper that would
# share its name with another file's takes its file's name as a prefix (`cfb_byte_at`,
# `WRITE_PATTERN_NAMES`), or the file's helpers go in a namespace named after it
# (`namespace quorvel::chart::trend_test {`). A clash of the same signature fails at compile time as
# a redefinition. A same-named helper with other parameter types would instead join an overload set
# without a word, so a new helper's name says its file's job (not a bare `parse`, `fail`, `inside`).
# A macro defined in a .cpp is #undef'd at its end.
#
# Batches are cut in file-name order (a library's files that read the full JSON header in batches
# of their own, below) and move as files are added: scripts/check-unity.sh compiles each library and
# test binary as one unit, which shows every clash at once. A batch is rebuilt when
# any of its files changes; -DQUORVEL_UNITY=OFF builds every file on its own (for debugging, and to
# check that each file includes what it uses). A file with compile definitions or options of its
# own, or the SKIP_UNITY_BUILD_INCLUSION property, is compiled on its own; files that share compile
# options of their own (and have no definitions) are batched among themselves. The batch files include
# the sources by their path under the source root (not CMake's UNITY_BUILD, whose absolute paths
# would keep the compiler cache from serving another checkout).
option(QUORVEL_UNITY "Compile library and test files in batches" ON)
set(QUORVEL_UNITY_BATCH 8 CACHE STRING "Source files per batch translation unit")
# To GCC every file of a batch is an included file, so a class of that file whose members have the
# file's anonymous-namespace types (a private `Impl` or `State`) looks like a header's class that each
# including unit would define again (-Wsubobject-linkage). Each file is included by one unit only.
if(QUORVEL_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-subobject-linkage)
endif()

# quorvel_batches(OUT DIR SOURCES ...): batch units written in DIR for the absolute SOURCES, in OUT.
function(quorvel_batches out dir)
  list(LENGTH ARGN count)
  set(units)
  set(content)
  set(taken 0)
  set(index 0)
  foreach(source ${ARGN})
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${source})
    string(APPEND content "#include \"${path}\"\n")
    math(EXPR taken "${taken} + 1")
    math(EXPR count "${count} - 1")
    if(taken EQUAL QUORVEL_UNITY_BATCH OR count EQUAL 0)
      set(unit ${dir}/batch_${index}.cpp)
      # Written only when the list changes, so a configure run rebuilds nothing by itself.
      file(CONFIGURE OUTPUT ${unit} CONTENT "// Generated: source files compiled as one unit.\n${content}" @ONLY)
      list(APPEND units ${unit})
      set(content)
      set(taken 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# Within a library, the files that read the JSON library's full header (<nlohmann/json.hpp>, through
# any chain of the project's headers: cmake/json_reach.py) are batched apart from those that do not,
# each group in file-name order, so that the header reaches only the units of the files that need it
# (243 of the 639 files: 38 of the 108 units at eight files a unit, 59 of 101 when cut in name order
# alone; 21 of 59 at 32, 25 of 47). scripts/json-reach.py prints them per library.
# The files are sorted at configure time: a file that starts or stops reading the header is moved at
# the next configure run, and compiles where it stands until then. scripts/check-unity.sh turns this
# off, to compile each library as one unit.
option(QUORVEL_UNITY_JSON_APART "Batch the library files that read the full JSON header apart from the others" ON)
find_program(QUORVEL_PYTHON3 python3)

# quorvel_json_readers(OUT SOURCES ...): of the absolute SOURCES, those that read the full JSON
# header, in OUT.
function(quorvel_json_readers out)
  set(readers)
  if(ARGN AND QUORVEL_PYTHON3)
    execute_process(
      COMMAND ${QUORVEL_PYTHON3} ${PROJECT_SOURCE_DIR}/cmake/json_reach.py
              ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/json_reach_cache.json ${ARGN}
      OUTPUT_VARIABLE readers RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "cmake/json_reach.py failed (${result})")
    endif()
    string(REGEX REPLACE "\n$" "" readers "${readers}")
    string(REPLACE "\n" ";" readers "${readers}")
  endif()
  set(${out} ${readers} PARENT_SCOPE)
endfunction()

# quorvel_library_batches(OUT DIR SOURCES ...): batch units for the sorted absolute SOURCES of a
# library, in OUT: those that read the full JSON header (in the list QUORVEL_JSON_READERS) in DIR_json,
# the others in DIR.
function(quorvel_library_batches out dir)
  set(plain)
  set(readers)
  foreach(source ${ARGN})
    if(source IN_LIST QUORVEL_JSON_READERS)
      list(APPEND readers ${source})
    else()
      list(APPEND plain ${source})
    endif()
  endforeach()
  set(units)
  if(plain)
    quorvel_batches(units ${dir} ${plain})
  endif()
  if(readers)
    quorvel_batches(json_units ${dir}_json ${readers})
    list(APPEND units ${json_units})
  endif()
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# quorvel_batch_libraries(): replaces the .cpp files of every quorvel_library target by batches.
# Called once at the end of the top CMakeLists.txt, when every target_sources has been seen.
function(quorvel_batch_libraries)
  if(NOT QUORVEL_UNITY)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY QUORVEL_LIBRARIES)
  set(QUORVEL_JSON_READERS)
  if(QUORVEL_UNITY_JSON_APART)
    set(every)
    foreach(target ${targets})
      get_target_property(sources ${target} SOURCES)
      get_target_property(source_dir ${target} SOURCE_DIR)
      foreach(source ${sources})
        if(source MATCHES "\\.cpp$")
          get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
          list(APPEND every ${source})
        endif()
      endforeach()
    endforeach()
    quorvel_json_readers(QUORVEL_JSON_READERS ${every})
  endif()
  foreach(target ${targets})
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(batched)
    set(option_sets)
    foreach(source ${sources})
      if(NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
      get_source_file_property(definitions ${source} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
      get_source_file_property(options ${source} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      get_source_file_property(skip ${source} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      if(definitions OR options OR skip)
        # Options the precompiled header was not made with.
        set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        if(options AND NOT definitions AND NOT skip)
          # Files that share their options (and nothing else of their own) go in batches of their own.
          string(MD5 key "${options}")
          string(SUBSTRING ${key} 0 8 key)
          if(NOT key IN_LIST option_sets)
            list(APPEND option_sets ${key})
            set(options_${key} "${options}")
            set(files_${key})
          endif()
          list(APPEND files_${key} ${source})
        endif()
        continue()
      endif()
      list(APPEND batched ${source})
    endforeach()
    foreach(key ${option_sets})
      list(LENGTH files_${key} count)
      if(count LESS 2)
        continue()
      endif()
      list(SORT files_${key})
      quorvel_library_batches(units ${binary_dir}/${target}_batches_${key} ${files_${key}})
      set_source_files_properties(${files_${key}} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
      set_source_files_properties(${units} TARGET_DIRECTORY ${target} PROPERTIES
        COMPILE_OPTIONS "${options_${key}}" SKIP_PRECOMPILE_HEADERS ON)
      target_sources(${target} PRIVATE ${units})
    endforeach()
    list(LENGTH batched count)
    if(count LESS 2)
      continue()
    endif()
    list(SORT batched)
    quorvel_library_batches(units ${binary_dir}/${target}_batches ${batched})
    # The files stay in the target for editors, compiled only through their batch.
    set_source_files_properties(${batched} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${units})
  endforeach()
endfunction()

# quorvel_test_units(OUT NAME SOURCES ...): the translation units of test NAME, in OUT: its files in
# batches, as the libraries' (see quorvel_batch_libraries for the rule on file-local names).
function(quorvel_test_units out name)
  list(LENGTH ARGN count)
  if(NOT QUORVEL_UNITY OR count LESS 2)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(sources)
  set(alone)
  foreach(source ${ARGN})
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    # A file marked SKIP_UNITY_BUILD_INCLUSION is compiled on its own.
    get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      list(APPEND alone ${source})
    else()
      list(APPEND sources ${source})
    endif()
  endforeach()
  quorvel_batches(units ${CMAKE_CURRENT_BINARY_DIR}/${name}_batches ${sources})
  # The test files stay in the target for editors, compiled only through their batch.
  if(sources)
    set_source_files_properties(${sources} PROPERTIES HEADER_FILE_ONLY ON)
  endif()
  set(${out} ${units} ${sources} ${alone} PARENT_SCOPE)
endfunction()

# The optimization of the tests' own files, after the build type's: test.sh builds them at -O0 (a
# third of the compile time of -O1 under the sanitizers, the largest share of a cold build), while the
# libraries they call stay at the build type's level.
set(QUORVEL_TEST_OPTIMIZE "" CACHE STRING "Extra compile options of the test files (e.g. -O0)")

# quorvel_test_program(NAME): a program the tests run (a runner of command scripts, a maker of sample
# files, a peer check's helper) has its own files compiled as the test files are (test.sh: -O0, no
# undefined-behaviour checks: a third of the CPU of their cold build); the libraries it drives keep
# their level, and the product's build is unchanged.
function(quorvel_test_program name)
  if(QUORVEL_TEST_OPTIMIZE)
    target_compile_options(${name} PRIVATE ${QUORVEL_TEST_OPTIMIZE})
  endif()
  quorvel_program_libraries_first(${name})
endfunction()

# quorvel_program_libraries_first(NAME): program NAME links its computing libraries ahead of its own
# files and of the driving libraries (quorvel_link_libraries_first).
function(quorvel_program_libraries_first name)
  set_property(GLOBAL APPEND PROPERTY QUORVEL_LIBRARIES_FIRST ${name})
endfunction()

# The quorvel libraries TARGET links, directly or through others, in OUT.
function(quorvel_linked_libraries out target)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    set(links)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(more ${current} ${property})
      if(more)
        list(APPEND links ${more})
      endif()
    endforeach()
    foreach(link ${links})
      # A private dependency of a static library reaches its users as $<LINK_ONLY:...>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(NOT TARGET ${link})
        continue()
      endif()
      get_target_property(aliased ${link} ALIASED_TARGET)
      if(aliased)
        set(link ${aliased})
      endif()
      if(link MATCHES "^quorvel_" AND NOT link IN_LIST seen)
        get_target_property(type ${link} TYPE)
        if(type STREQUAL "STATIC_LIBRARY")
          list(APPEND seen ${link})
          list(APPEND queue ${link})
        endif()
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# quorvel_link_libraries_first(): the test programs' own files and the driving libraries are compiled
# below the computing libraries' level (QUORVEL_TEST_OPTIMIZE, QUORVEL_DRIVER_OPTIMIZE), and the
# linker keeps the first copy it meets of an inline function that several files compile (the
# library headers' small accessors, the standard containers): a program's own files come first on
# its command line, then the libraries in the order they are pulled in, the driving ones first, so
# the computing libraries would run on the unoptimised copies. The computing libraries a program
# links are therefore read whole ahead of everything else (an archive read whole is about what the
# program pulled from it anyway: each member is a unit of many files), and their copies are kept:
# the calculation suites' own time was halved by it. Called once at the end of the top
# CMakeLists.txt, when every program has its libraries.
function(quorvel_link_libraries_first)
  if(NOT QUORVEL_TEST_OPTIMIZE AND NOT QUORVEL_DRIVER_OPTIMIZE)
    return()
  endif()
  get_property(programs GLOBAL PROPERTY QUORVEL_LIBRARIES_FIRST)
  foreach(program ${programs})
    quorvel_linked_libraries(libraries ${program})
    set(first)
    foreach(library ${libraries})
      string(REGEX REPLACE "^quorvel_" "" name ${library})
      if(QUORVEL_DRIVER_OPTIMIZE AND name MATCHES "${QUORVEL_DRIVER_LIBRARIES}")
        continue()
      endif()
      # The driving libraries' precompiled header's code (quorvel_library_pch_target), at their level.
      if(name MATCHES "_pch_")
        continue()
      endif()
      list(APPEND first $<TARGET_FILE:${library}>)
    endforeach()
    if(first)
      target_link_options(${program} PRIVATE LINKER:--whole-archive ${first} LINKER:--no-whole-archive)
    endif()
  endforeach()
endfunction()

# A precompiled header for the files of every test executable: GoogleTest, the JSON library and
# the standard headers most tests include, parsed once instead of once a unit (about three seconds
# a unit). Off by default: its file holds the build folder's paths, so the compiler cache could not
# serve one checkout's test objects to another; .ci/run, always cold, turns it on.
option(QUORVEL_TEST_PCH "Compile the test files against one precompiled header" OFF)
set(QUORVEL_TEST_PCH_HEADERS
  <gtest/gtest.h> <nlohmann/json.hpp>
  <algorithm> <array> <chrono> <cmath> <cstdint> <cstdlib> <filesystem> <fstream> <functional> <limits>
  <map> <memory> <optional> <random> <set> <sstream> <string> <string_view> <thread> <vector>)
# With the header's code in an object of its own (QUORVEL_PCH_CODEGEN), the header also makes the
# GoogleTest and JSON instantiations most test units make (cmake/test_pch_instances.hpp), and the
# test executables that link the model library take a second header, which adds the model's
# workbook and sheet headers (most test files read them) and its containers most of those units
# instantiate (cmake/test_pch_model_instances.hpp): all that code is then generated once, not in
# every unit. A test file that forgets one of those includes still compiles against the header;
# test.sh's default build, without precompiled headers, fails on it.
set(QUORVEL_TEST_MODEL_PCH_HEADERS)
if(QUORVEL_PCH_CODE)
  list(APPEND QUORVEL_TEST_PCH_HEADERS ${PROJECT_SOURCE_DIR}/cmake/test_pch_instances.hpp)
  set(QUORVEL_TEST_MODEL_PCH_HEADERS ${PROJECT_SOURCE_DIR}/cmake/test_pch_model_instances.hpp)
endif()

# quorvel_test_pch_target(NAME [LIBRARIES lib ...] [HEADERS h ...]): object library NAME owning a
# test files' precompiled header: QUORVEL_TEST_PCH_HEADERS and HEADERS, with the usage requirements of
# GoogleTest and of LIBRARIES.
function(quorvel_test_pch_target name)
  if(TARGET ${name})
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBRARIES;HEADERS" ${ARGN})
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/test_pch.cpp)
  # The usage requirements of a test executable's own files, so that the header fits every one.
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${ARG_LIBRARIES})
  if(QUORVEL_TEST_OPTIMIZE)
    target_compile_options(${name} PRIVATE ${QUORVEL_TEST_OPTIMIZE})
  endif()
  target_precompile_headers(${name} PRIVATE ${QUORVEL_TEST_PCH_HEADERS} ${ARG_HEADERS})
  quorvel_pch_codegen(${name})
endfunction()

# The order a parallel ctest starts the tests in (COST, highest first), for a build folder with no
# record of earlier runs (Testing/Temporary/CTestCostData.txt, which ctest follows once it exists),
# as CI's fresh clone: each listed test's seconds in a cold CI run on two cores (every test of ten
# seconds or more), so that the longest start first and no long test is left running alone at the end. A test that holds a "waiting" slot
# (quorvel_test_suites, the windows in tools) comes before every computing test: when a slot frees,
# the next window test takes it, and the windows (a third of the run's test time, mostly waiting)
# end while computing tests still keep both cores busy. An unlisted test keeps its own COST (0).
set(QUORVEL_TEST_COSTS
  xlsx_tests:158 calc_tests:146 shell_x11_tests_DataWindow:107 shell_tests:95 xlsx_reader_tests:93
  shell_x11_tests_KeysWindow:85 engine_tests:75 shell_x11_tests_InsertLayoutWindow:73 ui_tests:72
  xlsx_amplification:68 shell_x11_tests_FormulasReviewWindow:66 ui_grid_tests:55
  shell_x11_tests_LocalAiWindow:53 quorvel_ui_run_formulas:51 shell_x11_tests_BackstageWindow:50
  shell_x11_tests_MenusWindow:49 ui_menus_gl_tests:42 local_ai_loopback_only:40 pdf_tests:40
  shell_x11_tests_StoresWindow:40 binary_peers:38 engine_print_tests:37 ui_ribbon_tests:37 model_sheet_tests:35
  shell_x11_tests_PanesWindow:34 shell_x11_tests_ColorKeyTipsWindow:34 shell_x11_tests_FocusWindow:34
  xlsx_writer_tests:33 shell_x11_tests_UnavailableWindow:31 quorvel_ui_run_backstage_keys:30
  shell_x11_tests_ChartRefsWindow:30 shell_x11_tests_FilteredChartWindow:50 xlsx_peers_read:30 ui_menus_tests:29 file_peers:29 quorvel_ui_run_panes:29
  engine_pivot_tests:28 shell_x11_tests_DialogsWindow:28 engine_format_tests:27 quorvel_ui_run_dialogs2:25
  pivot_peers:24 engine_whatif_tests:24 chart_tests:22 quorvel_ui_run_menus:22 json_roundtrip:20
  shell_x11_tests_BoldWindow:20 ui_grid_gl_tests:19 quorvel_ui_run_home_keytips:18 engine_solver_tests:18
  local_ai_tests:18 ui_dialogs_gl_tests:17 shell_x11_tests_PrintPreviewWindow:17 xlsx_peers_read_large:17
  quorvel_ui_run_draw_header:16 engine_extra_tests:16 table_style_peers:16 chart_peers:16
  quorvel_ui_run_data:15 shell_x11_tests_CloseWindow:14 engine_insert_tests:14 quorvel_ui_run_objects:14
  quorvel_ui_run_languages:13 ui_panes_tests:13 insert_peers:13 engine_data_tests:13
  quorvel_ui_run_insert_ribbon:13 samples_peers:12 analysis_peers:12 formulas_review_peers:12
  ui_panes_gl_tests:12 solver_peers:11 view_peers:11 format_peers:11 print_peers:11 fuzz_xlsx_read_corpus:11
  stores_peers:11 quorvel_ui_run_backstage:11 quorvel_ui_run_filter:11 ui_platform_gl_tests:10
  kept_parts_peers:10)

# Sets COST on the tests of the current folder: their QUORVEL_TEST_COSTS seconds (or their own COST),
# a thousand more for a test that holds a "waiting" slot.
function(quorvel_apply_test_costs)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    get_test_property(${test} COST cost)
    if(NOT cost)
      set(cost 0)
    endif()
    foreach(entry ${QUORVEL_TEST_COSTS})
      if(entry MATCHES "^(.*):([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL test)
        set(cost ${CMAKE_MATCH_2})
      endif()
    endforeach()
    get_test_property(${test} RESOURCE_GROUPS groups)
    if(groups MATCHES "waiting")
      math(EXPR cost "${cost} + 1000")
    endif()
    set_tests_properties(${test} PROPERTIES COST ${cost})
  endforeach()
endfunction()

# Runs quorvel_apply_test_costs once at the end of the current folder, when all its tests and their
# properties are there (CMake sets a test's properties only in the folder that added it).
function(quorvel_defer_test_costs)
  get_property(deferred DIRECTORY PROPERTY QUORVEL_TEST_COSTS_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY QUORVEL_TEST_COSTS_DEFERRED TRUE)
    cmake_language(DEFER CALL quorvel_apply_test_costs)
  endif()
endfunction()

# The fuzz harnesses' precompiled header (with QUORVEL_TEST_PCH): the standard headers and the JSON
# library, made with the harnesses' own options (their coverage, no GoogleTest). One file each, they
# read their libraries' headers for a few lines of their own.
function(quorvel_fuzz_pch_target)
  if(TARGET quorvel_fuzz_pch)
    return()
  endif()
  add_library(quorvel_fuzz_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/test_pch.cpp)
  target_compile_options(quorvel_fuzz_pch PRIVATE ${QUORVEL_COVERAGE_OPTIONS} ${QUORVEL_TEST_OPTIMIZE})
  target_precompile_headers(quorvel_fuzz_pch PRIVATE
    <nlohmann/json.hpp>
    <algorithm> <array> <cmath> <cstddef> <cstdint> <cstdlib> <cstring> <functional> <limits> <map> <memory>
    <optional> <set> <span> <string> <string_view> <unordered_map> <utility> <variant> <vector>)
  quorvel_pch_codegen(quorvel_fuzz_pch)
endfunction()

# quorvel_test(NAME SOURCES ... DEPS ...): one GoogleTest executable, registered with CTest.
# Tests run with the source folder as working directory so fixtures are found by relative path.
function(quorvel_test name)
  if(NOT QUORVEL_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "OWN_CTEST" "" "SOURCES;DEPS" ${ARGN})
  quorvel_defer_test_costs()
  quorvel_test_units(units ${name} ${ARG_SOURCES})
  add_executable(${name} ${units})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  quorvel_test_program(${name})
  if(QUORVEL_TEST_PCH)
    quorvel_linked_libraries(libraries ${name})
    if(QUORVEL_TEST_MODEL_PCH_HEADERS AND quorvel_model IN_LIST libraries)
      set(pch quorvel_test_pch_model)
      quorvel_test_pch_target(${pch} LIBRARIES quorvel::model HEADERS ${QUORVEL_TEST_MODEL_PCH_HEADERS})
    else()
      set(pch quorvel_test_pch)
      quorvel_test_pch_target(${pch})
    endif()
    target_precompile_headers(${name} REUSE_FROM ${pch})
    quorvel_link_pch_code(${name} ${pch})
  endif()
  if(NOT ARG_OWN_CTEST)
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    # A unit test: one GoogleTest binary run whole (not a window suite). test.sh's second-compiler
    # stage builds quorvel_unit_tests and runs ctest -L unit.
    set_tests_properties(${name} PROPERTIES LABELS unit)
    if(NOT TARGET quorvel_unit_tests)
      add_custom_target(quorvel_unit_tests)
    endif()
    add_dependencies(quorvel_unit_tests ${name})
  endif()
endfunction()

# quorvel_test_suites(NAME SUITES s ... [ENVIRONMENT v ...] [PROPERTIES ...]): the CTest tests of a
# GoogleTest executable built with OWN_CTEST, one a test suite (NAME_suite, plain and parameterised), so that a parallel
# ctest runs them beside each other, and NAME_others for any suite not listed. For executables whose
# tests mostly wait (on a window, a server), not compute: each takes one "waiting" slot of the
# resources test.sh describes to ctest in a file of its build folder, so that ctest runs that many of
# them beside as many computing tests as there are cores. A ctest given no such file runs them as any
# other test.
function(quorvel_test_suites name)
  if(NOT QUORVEL_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SUITES;ENVIRONMENT;PROPERTIES" ${ARGN})
  quorvel_defer_test_costs()
  set(listed)
  set(tests)
  foreach(suite ${ARG_SUITES})
    add_test(NAME ${name}_${suite} COMMAND ${name} "--gtest_filter=${suite}.*:*/${suite}.*"
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND listed "${suite}.*:*/${suite}.*")
    list(APPEND tests ${name}_${suite})
  endforeach()
  list(JOIN listed ":" negative)
  add_test(NAME ${name}_others COMMAND ${name} "--gtest_filter=-${negative}"
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  list(APPEND tests ${name}_others)
  set_tests_properties(${tests} PROPERTIES RESOURCE_GROUPS "waiting:1")
  if(ARG_ENVIRONMENT)
    set_tests_properties(${tests} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(ARG_PROPERTIES)
    set_tests_properties(${tests} PROPERTIES ${ARG_PROPERTIES})
  endif()
endfunction()

# quorvel_add_tests(PREFIX DEPS ... [GROUPS g ...] [REST] [NOT_TESTS file ...] [OWN_CTEST g ...]): every
# tests/*_test.cpp of the folder goes into a GoogleTest executable. Without GROUPS all of them form
# PREFIX_tests. With GROUPS, a file whose name starts with "g_" goes into PREFIX_g_tests (one binary
# per family keeps rebuilds small); with REST the others form PREFIX_tests, without it they stop the
# configure. Any other .cpp file in tests/ must be named in NOT_TESTS (a program built by its own
# lines), so that a misnamed test file cannot be silently left out either. A group in OWN_CTEST gets
# no CTest test: the folder registers them (quorvel_test_suites).
function(quorvel_add_tests prefix)
  cmake_parse_arguments(ARG "REST" "" "DEPS;GROUPS;NOT_TESTS;OWN_CTEST" ${ARGN})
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
      set(own)
      if(group IN_LIST ARG_OWN_CTEST)
        set(own OWN_CTEST)
      endif()
      quorvel_test(${prefix}_${group}_tests ${own} SOURCES ${group_${group}} DEPS ${ARG_DEPS})
    endif()
  endforeach()
  if(rest)
    quorvel_test(${prefix}_tests SOURCES ${rest} DEPS ${ARG_DEPS})
  endif()
endfunction()

# quorvel_fuzz(NAME SOURCE file CORPUS dir [MAX_LEN bytes] DEPS ...): a libFuzzer executable and a
# CTest test that replays its corpus once (hostile seeds must be refused, not crash). The timed
# fuzzing run is scripts/run-fuzz.sh; MAX_LEN bounds the inputs it makes, for a target whose corpus
# holds a large hostile seed (replayed whole) that would otherwise set the length of every mutation.
function(quorvel_fuzz name)
  if(NOT QUORVEL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SOURCE;CORPUS;MAX_LEN" "DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCE})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_options(${name} PRIVATE ${QUORVEL_COVERAGE_OPTIONS})
  # A harness is a test file: compiled as those are (test.sh: -O0), the libraries it drives keep
  # their level.
  quorvel_test_program(${name})
  if(QUORVEL_TEST_PCH)
    quorvel_fuzz_pch_target()
    target_precompile_headers(${name} REUSE_FROM quorvel_fuzz_pch)
    quorvel_link_pch_code(${name} quorvel_fuzz_pch)
  endif()
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  # No trailing blank: xargs -L joins a line ending in one with the next.
  set(line "$<TARGET_FILE:${name}> ${ARG_CORPUS}")
  if(ARG_MAX_LEN)
    string(APPEND line " ${ARG_MAX_LEN}")
  endif()
  set_property(GLOBAL APPEND PROPERTY QUORVEL_FUZZ_LINES "${line}")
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
