# Installing the library (component "development"): the public header and
# the generated version header, the library, the CMake package
# (find_package(npgc 1.2) gives npgc::npgc) and a pkg-config file.
include(CMakePackageConfigHelpers)
set(NPGC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/npgc)
install(FILES include/npgc/npgc.h ${PROJECT_BINARY_DIR}/include/npgc/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/npgc COMPONENT development)
install(TARGETS ${npgc_installed_library} EXPORT npgcTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT development)
install(EXPORT npgcTargets NAMESPACE npgc:: DESTINATION ${NPGC_CMAKE_DIR} COMPONENT development)
configure_package_config_file(cmake/npgcConfig.cmake.in ${PROJECT_BINARY_DIR}/npgcConfig.cmake
                              INSTALL_DESTINATION ${NPGC_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/npgcConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/npgcConfig.cmake ${PROJECT_BINARY_DIR}/npgcConfigVersion.cmake
        DESTINATION ${NPGC_CMAKE_DIR} COMPONENT development)

# pkg-config: a static library needs the thread library after it; a shared
# one has it as its own dependency.
if(BUILD_SHARED_LIBS)
  set(NPGC_PC_LIBS_PRIVATE "-pthread")
  set(NPGC_PC_LIBS "-lnpgc")
else()
  set(NPGC_PC_LIBS_PRIVATE "")
  set(NPGC_PC_LIBS "-lnpgc -pthread")
endif()
# The prefix is found from where the file lies, so an install with --prefix
# (or a package unpacked anywhere) is found where it is.
file(RELATIVE_PATH NPGC_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" NPGC_PC_TO_PREFIX "${NPGC_PC_TO_PREFIX}")
configure_file(cmake/npgc.pc.in ${PROJECT_BINARY_DIR}/npgc.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/npgc.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)
