# One helper adds an area library, another its test binary.
#
# Every area lives in its own folder with a CMakeLists.txt of one call:
#   kv_add_area(<name> [DIRS <extra source dirs>] [DEPS <libs>] [SYSTEM <system libs>])
# The library is kv_<name>; its sources are the .cpp/.c files of its folder
# (and DIRS), picked up by glob so that adding a file needs no edit here.

# Field registration takes member offsets of classes with virtual functions.
set(KV_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-invalid-offsetof)
set_property(GLOBAL PROPERTY KV_AREAS "")

# Adds every immediate subfolder of <dir> that has a CMakeLists.txt.
function(kv_add_subdirectories dir)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${dir})
    return()
  endif()
  file(GLOB children RELATIVE ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${CMAKE_SOURCE_DIR}/${dir}/${child} ${CMAKE_BINARY_DIR}/${dir}/${child})
    endif()
  endforeach()
endfunction()

function(kv_glob_sources out)
  set(files "")
  foreach(d ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    list(APPEND files ${found})
  endforeach()
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Each area compiles once, position independent, into three targets:
#   kv_<name>         a shared library: the test programs, benchmarks and tools
#                     link these, so that a change inside an area relinks that
#                     area's library and none of the programs;
#   kv_<name>_static  a thin archive of the same objects, linked whole into the
#                     game program (and by kvscript, which takes only what it calls);
#   kv_<name>_objects the objects themselves.
# A shared library runs the static constructors of all its objects when it is
# loaded, so the registrations (script functions, classes, console types) of a
# linked area are all made, as with the whole archives.
set(KV_LIB_DIR ${CMAKE_BINARY_DIR}/lib)
# A program relinks when its own objects change, not when a library it loads
# does (the libraries are found at run time through the build tree's RPATH).
set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
# Archives of the areas name their objects in place instead of copying them.
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

function(kv_add_area name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS;SYSTEM" ${ARGN})
  set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(d ${A_DIRS})
    list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${d})
  endforeach()
  kv_glob_sources(srcs ${dirs})
  if(NOT srcs)
    # An area whose first files are still to come.
    set(srcs ${CMAKE_CURRENT_BINARY_DIR}/kv_${name}_empty.cpp)
    file(WRITE ${srcs} "")
  endif()
  set(lib kv_${name})
  # What compiling against the area takes: include folders, definitions and
  # the system libraries' own, passed on from the areas it depends on.
  add_library(${lib}_usage INTERFACE)
  target_include_directories(${lib}_usage INTERFACE ${CMAKE_SOURCE_DIR}/engine ${CMAKE_SOURCE_DIR})
  if(KV_HEAP_MALLOC)
    target_compile_definitions(${lib}_usage INTERFACE KV_HEAP_MALLOC=1)
  endif()
  set(usage_deps "")
  set(static_deps "")
  foreach(dep ${A_DEPS})
    if(dep MATCHES "^kv_")
      list(APPEND usage_deps ${dep}_usage)
      list(APPEND static_deps ${dep}_static)
    else()
      list(APPEND usage_deps ${dep})
      list(APPEND static_deps ${dep})
    endif()
  endforeach()
  target_link_libraries(${lib}_usage INTERFACE ${usage_deps} ${A_SYSTEM})

  add_library(${lib}_objects OBJECT ${srcs})
  set_target_properties(${lib}_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
  # Nothing overrides an area's functions at load time: calls inside a library
  # stay direct and inlinable, as in one program.
  target_compile_options(${lib}_objects PRIVATE ${KV_WARNINGS} $<$<CXX_COMPILER_ID:GNU>:-fno-semantic-interposition>)
  target_link_libraries(${lib}_objects PRIVATE ${lib}_usage)

  # The areas call each other in cycles (the lowest ones): a shared area names
  # the areas it depends on only for the programs that link it, which load them
  # all, and leaves their symbols to be bound at load time. So each area of a
  # group names the rest of its group (architecture.includes checks it): a
  # program linking one of them links all that one may refer to.
  add_library(${lib} SHARED $<TARGET_OBJECTS:${lib}_objects>)
  set_target_properties(${lib} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${KV_LIB_DIR})
  target_link_libraries(${lib} PRIVATE ${A_SYSTEM} INTERFACE ${A_DEPS} PUBLIC ${lib}_usage)
  add_library(${lib}_static STATIC $<TARGET_OBJECTS:${lib}_objects>)
  target_link_libraries(${lib}_static PUBLIC ${static_deps} ${lib}_usage)
  set_property(GLOBAL APPEND PROPERTY KV_AREAS ${lib})
endfunction()

# Links libraries so that every object's static registration records are kept:
# an archive whole, a shared library even where the program calls none of its
# functions.
function(kv_link_whole target)
  set(archives "")
  set(keep "")
  foreach(lib ${ARGN})
    get_target_property(type ${lib} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND archives $<TARGET_FILE:${lib}>)
    elseif(type STREQUAL "SHARED_LIBRARY")
      set(keep -Wl,--no-as-needed)
    endif()
  endforeach()
  target_link_libraries(${target} PRIVATE ${keep} -Wl,--whole-archive ${archives} -Wl,--no-whole-archive ${ARGN})
endfunction()

# Links every area whole and statically (the game executable).
function(kv_link_engine target)
  get_property(areas GLOBAL PROPERTY KV_AREAS)
  set(archives "")
  foreach(area ${areas})
    list(APPEND archives ${area}_static)
  endforeach()
  kv_link_whole(${target} ${archives})
  target_compile_options(${target} PRIVATE ${KV_WARNINGS})
endfunction()

# Test code is compiled for compile speed, not run speed: the code under test
# is the areas' own, optimised as built. The test binaries' objects share one
# precompiled header of GoogleTest and the standard headers the cases use
# most, built once (by kv_test_pch) and reused by every test binary.
set(KV_TEST_PCH <gtest/gtest.h> <algorithm> <cmath> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
    <functional> <map> <memory> <set> <sstream> <string> <vector>)
function(kv_test_code_flags target)
  target_compile_options(${target} PRIVATE ${KV_WARNINGS} $<$<CONFIG:RelWithDebInfo,Release>:-O0 -g1>)
  if(CCACHE_PROGRAM)
    # Objects built over a precompiled header are cached only with these.
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
      env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
    endif()
  endif()
endfunction()
function(kv_test_code target)
  if(NOT TARGET kv_test_pch)
    # The header's own target: the test binaries' flags, and none of their
    # per-binary definitions (a definition the header does not use may differ).
    set(src ${CMAKE_BINARY_DIR}/kvTestPch.cpp)
    file(CONFIGURE OUTPUT ${src} CONTENT "// The test binaries' precompiled header is built with this object.\n")
    add_library(kv_test_pch STATIC ${src})
    target_link_libraries(kv_test_pch PRIVATE GTest::gtest)
    kv_test_code_flags(kv_test_pch)
    target_precompile_headers(kv_test_pch PRIVATE ${KV_TEST_PCH})
  endif()
  kv_test_code_flags(${target})
  target_precompile_headers(${target} REUSE_FROM kv_test_pch)
endfunction()

# kv_add_test(<area> [DIRS <extra source dirs>] DEPS <area libs> [LABELS ...])
# One GoogleTest binary per area, built from the .cpp files of its folder.
function(kv_add_test area)
  cmake_parse_arguments(T "" "" "DIRS;DEPS;LABELS;ENV" ${ARGN})
  set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(d ${T_DIRS})
    list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${d})
  endforeach()
  kv_glob_sources(srcs ${dirs})
  add_executable(test_${area} ${srcs})
  kv_test_code(test_${area})
  target_include_directories(test_${area} PRIVATE ${CMAKE_SOURCE_DIR}/engine ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests
                             ${CMAKE_CURRENT_SOURCE_DIR})
  kv_link_whole(test_${area} ${T_DEPS})
  target_link_libraries(test_${area} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(test_${area} PRIVATE KV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  set(labels unit ${area} ${T_LABELS})
  # Scratch files (the cases' TempDir) stay inside this build, outside the
  # folders the cases run in: other builds' runs of the same case, and the
  # shuffled run beside the single ones, write elsewhere.
  set(temp_dir ${CMAKE_BINARY_DIR}/testTmp/${area})
  set(shuffled_temp_dir ${CMAKE_BINARY_DIR}/testTmp/${area}.shuffled)
  file(MAKE_DIRECTORY ${temp_dir} ${shuffled_temp_dir})
  gtest_discover_tests(test_${area}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST)
  # The discovered cases' labels and environment are lists, which the
  # discovery's own PROPERTIES cut to their first item: a script run after
  # the discovered list sets them whole.
  set(case_env ${T_ENV} TEST_TMPDIR=${temp_dir})
  set(props_file ${CMAKE_CURRENT_BINARY_DIR}/test_${area}_properties.cmake)
  file(WRITE ${props_file} "foreach(name IN LISTS test_${area}_TESTS)\n"
    "  set_tests_properties(\"\${name}\" PROPERTIES LABELS \"${labels};case\" ENVIRONMENT \"${case_env}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_file})
  # The whole binary once more in a random order, so that a case leaning on
  # another's state shows up; in a folder of its own, as it runs beside the
  # single cases.
  set(shuffled_dir ${CMAKE_CURRENT_BINARY_DIR}/shuffled)
  file(MAKE_DIRECTORY ${shuffled_dir})
  add_test(NAME test_${area}.shuffled COMMAND test_${area} --gtest_shuffle)
  # Started before the short cases (a whole binary is the longest run of a
  # fresh build, which has no times of earlier runs to order by).
  set_tests_properties(test_${area}.shuffled PROPERTIES COST 1000
    WORKING_DIRECTORY ${shuffled_dir} LABELS "${labels};shuffled" ENVIRONMENT "${T_ENV};TEST_TMPDIR=${shuffled_temp_dir}")
endfunction()

# kv_add_benchmark(<name> DEPS <libs>): a Google Benchmark binary, never run as a test.
function(kv_add_benchmark name)
  cmake_parse_arguments(B "" "" "DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  kv_glob_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  add_executable(bench_${name} ${srcs})
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/benchmarks)
  target_compile_options(bench_${name} PRIVATE ${KV_WARNINGS})
  kv_link_whole(bench_${name} ${B_DEPS})
  target_link_libraries(bench_${name} PRIVATE benchmark::benchmark)
endfunction()

# libFuzzer targets, built only with KV_FUZZ=ON under clang: every library is
# then compiled for fuzzing with AddressSanitizer and UBSan (engine heap
# routed to malloc).
option(KV_FUZZ "Build the libFuzzer targets (clang only)" OFF)
set(KV_FUZZ_SECONDS 60 CACHE STRING "Longest run of one fuzz target under CTest, in seconds")
if(KV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KV_FUZZ needs clang: configure with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  set(KV_HEAP_MALLOC ON CACHE BOOL "" FORCE)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# kv_add_fuzzer(<name> SOURCES <files> DEPS <libs> [CORPUS <seed dir>] [SECONDS <n>])
# A libFuzzer binary fuzz_<name>, and a CTest entry (label "fuzz") that runs it
# for a bounded time from the seed corpus; new inputs go to the build folder.
function(kv_add_fuzzer name)
  if(NOT KV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "CORPUS;SECONDS" "SOURCES;DEPS" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS ${KV_FUZZ_SECONDS})
  endif()
  if(F_SECONDS GREATER KV_FUZZ_SECONDS)
    set(F_SECONDS ${KV_FUZZ_SECONDS})
  endif()
  add_executable(fuzz_${name} ${F_SOURCES})
  target_compile_options(fuzz_${name} PRIVATE ${KV_WARNINGS})
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/engine ${CMAKE_SOURCE_DIR})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  # From the archives: a fuzzer may compile an area's sources itself, and then
  # takes none of that area's objects.
  set(archives "")
  foreach(dep ${F_DEPS})
    if(dep MATCHES "^kv_")
      list(APPEND archives ${dep}_static)
    else()
      list(APPEND archives ${dep})
    endif()
  endforeach()
  kv_link_whole(fuzz_${name} ${archives})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/fuzz_${name}_corpus)
  file(MAKE_DIRECTORY ${work})
  add_test(NAME fuzz_${name} COMMAND fuzz_${name} -max_total_time=${F_SECONDS} ${work} ${F_CORPUS})
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz)
endfunction()
