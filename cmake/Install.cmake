# What `cmake --install` puts where (GNUInstallDirs, any prefix):
#   lib/…/libOstrivan.so.1 (+ .so for development), include/ostrivan.h, lib/…/pkgconfig/ostrivan.pc,
#   lib/…/cmake/Ostrivan/ (Ostrivan::Ostrivan), share/doc/ostrivan, share/man, share/ostrivan/demo;
#   libexec/ostrivan/ostrivan-print with report/prjsend.rpt beside it, and bin/ostrivan-print linking
#   to it (tools/CMakeLists.txt).
include(CMakePackageConfigHelpers)

install(TARGETS Ostrivan EXPORT OstrivanTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/ostrivan.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# pkg-config: the prefix is found from the .pc file's own folder, so a staged or extracted tree
# works where it lies.
file(RELATIVE_PATH OSTRIVAN_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" OSTRIVAN_PC_TO_PREFIX "${OSTRIVAN_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/ostrivan.pc.in ${PROJECT_BINARY_DIR}/ostrivan.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ostrivan.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(OSTRIVAN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Ostrivan)
install(EXPORT OstrivanTargets NAMESPACE Ostrivan:: DESTINATION ${OSTRIVAN_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OstrivanConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/OstrivanConfig.cmake
                              INSTALL_DESTINATION ${OSTRIVAN_CMAKE_DIR})
# A host built against 1.x runs with any later 1.x: the major version is the ABI.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OstrivanConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OstrivanConfig.cmake ${PROJECT_BINARY_DIR}/OstrivanConfigVersion.cmake
        DESTINATION ${OSTRIVAN_CMAKE_DIR})

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
        FILES_MATCHING PATTERN "*.md" PATTERN "man" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/ostrivan-print.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/printfixsend2.3 ${PROJECT_SOURCE_DIR}/docs/man/ostrivan_last_error.3
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)

# The demo database's sources, so an installed system can try a print without a host's database.
install(FILES ${PROJECT_SOURCE_DIR}/demo/schema.sql ${PROJECT_SOURCE_DIR}/demo/data.sql
        DESTINATION ${CMAKE_INSTALL_DATADIR}/ostrivan/demo)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/demo/make-demo.sh DESTINATION ${CMAKE_INSTALL_DATADIR}/ostrivan/demo)

include(cmake/Package.cmake)
