# The version is written in three places: the CMake project, the manual
# page's header and CITATION.cff. Fails unless all three say the same.
# Run as: cmake -DVERSION=<project version> -DSOURCE=<source folder> -P check_version.cmake
file(STRINGS "${SOURCE}/man/npgc.1" page_header REGEX "^\\.TH ")
if(NOT page_header MATCHES "\"npgc ([^\"]+)\"")
  message(FATAL_ERROR "man/npgc.1: no \"npgc VERSION\" in the .TH line: ${page_header}")
endif()
set(page_version "${CMAKE_MATCH_1}")

file(STRINGS "${SOURCE}/CITATION.cff" citation_lines REGEX "^version:")
if(NOT citation_lines MATCHES "^version: *\"?([^\" ]+)\"? *$")
  message(FATAL_ERROR "CITATION.cff: no single 'version:' line: ${citation_lines}")
endif()
set(citation_version "${CMAKE_MATCH_1}")

if(NOT VERSION STREQUAL page_version OR NOT VERSION STREQUAL citation_version)
  message(FATAL_ERROR "versions differ: CMakeLists.txt ${VERSION}, man/npgc.1 ${page_version}, "
                      "CITATION.cff ${citation_version}")
endif()
message(STATUS "version ${VERSION} everywhere")
