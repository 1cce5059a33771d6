# SPDX-License-Identifier: Apache-2.0
# What `cmake --install` puts where (GNUInstallDirs, any prefix), by component, one per Debian
# package (scripts/package.sh):
#   runtime (libostrivan1):   lib/…/libOstrivan.so.1
#   dev (libostrivan-dev):    lib/…/libOstrivan.so, include/ostrivan.h, lib/…/pkgconfig/ostrivan.pc,
#                             lib/…/cmake/Ostrivan/ (Ostrivan::Ostrivan), section-3 manual pages,
#                             share/doc/ostrivan (the docs and examples/)
#   tools (ostrivan-tools):   everything tools/ installs (its default component): libexec/ostrivan/
#                             with ostrivan-print and report/, bin/ links, section-1 manual pages,
#                             share/ostrivan/demo
include(CMakePackageConfigHelpers)

install(TARGETS Ostrivan EXPORT OstrivanTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/include/ostrivan.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

# pkg-config, written for the prefix installed to (cmake/PkgConfigFile.cmake): plain paths for
# /usr and /usr/local, else found from the file's own folder.
file(RELATIVE_PATH OSTRIVAN_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" OSTRIVAN_PC_TO_PREFIX "${OSTRIVAN_PC_TO_PREFIX}")
install(CODE "
  set(OSTRIVAN_PC_IN \"${PROJECT_SOURCE_DIR}/cmake/ostrivan.pc.in\")
  set(OSTRIVAN_PC_OUT \"${PROJECT_BINARY_DIR}/install/ostrivan.pc\")
  set(OSTRIVAN_PC_TO_PREFIX \"${OSTRIVAN_PC_TO_PREFIX}\")
  set(OSTRIVAN_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(OSTRIVAN_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(OSTRIVAN_PC_VERSION \"${PROJECT_VERSION}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/PkgConfigFile.cmake\")" COMPONENT dev)

set(OSTRIVAN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Ostrivan)
install(EXPORT OstrivanTargets NAMESPACE Ostrivan:: DESTINATION ${OSTRIVAN_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OstrivanConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/OstrivanConfig.cmake
                              INSTALL_DESTINATION ${OSTRIVAN_CMAKE_DIR})
# A host built against 1.x runs with any later 1.x: the major version is the ABI.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OstrivanConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OstrivanConfig.cmake ${PROJECT_BINARY_DIR}/OstrivanConfigVersion.cmake
        DESTINATION ${OSTRIVAN_CMAKE_DIR} COMPONENT dev)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/NEWS ${PROJECT_SOURCE_DIR}/SECURITY.md
              ${PROJECT_SOURCE_DIR}/CONTRIBUTING.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT dev
        FILES_MATCHING PATTERN "*.md" PATTERN "man" EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/printfixsend2.3 ${PROJECT_SOURCE_DIR}/docs/man/ostrivan_last_error.3
              ${PROJECT_SOURCE_DIR}/docs/man/ostrivan_version.3
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT dev)
