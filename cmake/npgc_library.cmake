# The library's sources, the kernels and the engine with it, and the one way
# of making a library target of them, so that every build of it (the static
# core, the shared library, a position-independent copy for a binding, a
# fuzzing build) compiles them with the same rules.
set(NPGC_LIBRARY_SOURCES
  ${PROJECT_SOURCE_DIR}/src/stats/standardize.cpp
  ${PROJECT_SOURCE_DIR}/src/stats/causality_statistic.cpp
  ${PROJECT_SOURCE_DIR}/src/stats/resample.cpp
  ${PROJECT_SOURCE_DIR}/src/stats/p_value.cpp
  ${PROJECT_SOURCE_DIR}/src/stats/logarithm.cpp
  ${PROJECT_SOURCE_DIR}/src/stats/kpss.cpp
  ${PROJECT_SOURCE_DIR}/src/stats/correlation.cpp
  ${PROJECT_SOURCE_DIR}/src/stats/regression.cpp
  ${PROJECT_SOURCE_DIR}/src/stats/var_fit.cpp
  ${PROJECT_SOURCE_DIR}/src/stats/engine/closeness.cpp
  ${PROJECT_SOURCE_DIR}/src/stats/engine/memory.cpp
  ${PROJECT_SOURCE_DIR}/src/stats/engine/path_portable.cpp
  ${PROJECT_SOURCE_DIR}/src/stats/engine/paths.cpp
  ${PROJECT_SOURCE_DIR}/src/stats/engine/pool.cpp
  ${PROJECT_SOURCE_DIR}/src/stats/engine/ranks.cpp
  ${PROJECT_SOURCE_DIR}/src/stats/engine/replicate_counts.cpp
  ${PROJECT_SOURCE_DIR}/src/stats/engine/tiles.cpp
  ${PROJECT_SOURCE_DIR}/src/library/adjust.cpp
  ${PROJECT_SOURCE_DIR}/src/library/checks.cpp
  ${PROJECT_SOURCE_DIR}/src/library/fast_scan.cpp
  ${PROJECT_SOURCE_DIR}/src/library/memory_budget.cpp
  ${PROJECT_SOURCE_DIR}/src/library/memory_limit.cpp
  ${PROJECT_SOURCE_DIR}/src/library/null_rule.cpp
  ${PROJECT_SOURCE_DIR}/src/library/progress.cpp
  ${PROJECT_SOURCE_DIR}/src/library/scanner.cpp
  ${PROJECT_SOURCE_DIR}/src/library/scan_parts.cpp
  ${PROJECT_SOURCE_DIR}/src/library/schedule.cpp
  ${PROJECT_SOURCE_DIR}/src/library/threads.cpp
  ${PROJECT_SOURCE_DIR}/src/library/transform.cpp
)
# The study layer: errors as data, notices, and studies of many pairs.
list(APPEND NPGC_LIBRARY_SOURCES
  ${PROJECT_SOURCE_DIR}/src/library/error_facts.cpp
  ${PROJECT_SOURCE_DIR}/src/library/notices.cpp
  ${PROJECT_SOURCE_DIR}/src/library/series_columns.cpp
  ${PROJECT_SOURCE_DIR}/src/library/study.cpp
)
# The library's parts that only its tests, the study and the benchmark use,
# in a library of their own that is not installed: the plain scan every
# faster way must equal, and the fast scan in chunks of a test's size.
set(NPGC_TEST_SUPPORT_SOURCES
  ${PROJECT_SOURCE_DIR}/src/library/plain_scan.cpp
  ${PROJECT_SOURCE_DIR}/src/library/chunked_scan.cpp
)
# The 16-pairs-per-instruction path is compiled for AVX2 in its own file and
# chosen at run time, so one binary runs on every x86-64 CPU. Only for 64-bit
# x86: a 32-bit build (-m32) on a 64-bit processor lacks the 64-bit
# intrinsics the file uses.
set(NPGC_AVX2_SOURCE ${PROJECT_SOURCE_DIR}/src/stats/engine/path_avx2.cpp)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|x64)$" AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(NPGC_HAVE_AVX2_PATH ON)
else()
  set(NPGC_HAVE_AVX2_PATH OFF)
endif()

# npgc_library_rules(NAME): the library's compile rules on target NAME.
# Results must be bit-for-bit reproducible: every floating-point operation is
# rounded on its own, nothing is fused or reordered, whatever the client's
# own flags are (they are not the library's).
function(npgc_library_rules name)
  target_compile_features(${name} PUBLIC cxx_std_20)
  target_compile_options(${name} PRIVATE -ffp-contract=off -fno-fast-math)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^([iI][3-6]86|x86|X86|x86_64|AMD64|amd64)$")
    target_compile_options(${name} PRIVATE -msse2 -mfpmath=sse)
  endif()
  target_include_directories(${name}
    PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
           $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC Threads::Threads)
endfunction()

# npgc_add_library(NAME STATIC|SHARED [PIC]): the library as target NAME.
function(npgc_add_library name type)
  cmake_parse_arguments(PARSE_ARGV 2 arg "PIC" "" "")
  add_library(${name} ${type} ${NPGC_LIBRARY_SOURCES})
  npgc_library_rules(${name})
  if(NPGC_HAVE_AVX2_PATH)
    target_sources(${name} PRIVATE ${NPGC_AVX2_SOURCE})
    set_source_files_properties(${NPGC_AVX2_SOURCE} TARGET_DIRECTORY ${name}
                                PROPERTIES COMPILE_OPTIONS "-mavx2;-mpopcnt")
    target_compile_definitions(${name} PRIVATE NPGC_HAVE_AVX2_PATH=1)
  endif()
  if(arg_PIC OR type STREQUAL "SHARED")
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  # A shared library exports the public functions and the types' type
  # information (so clients can catch npgc::error), and hides the rest.
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# npgc_add_test_support(NAME LIBRARY): the test-support library as static
# target NAME, compiled by the library's rules, over LIBRARY (a static
# build of the library, for its private parts). Never installed.
function(npgc_add_test_support name library)
  add_library(${name} STATIC ${NPGC_TEST_SUPPORT_SOURCES})
  npgc_library_rules(${name})
  target_link_libraries(${name} PUBLIC ${library})
endfunction()
