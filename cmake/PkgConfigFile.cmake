# SPDX-License-Identifier: Apache-2.0
# Run by `cmake --install` (cmake/Install.cmake sets the OSTRIVAN_PC_* variables): writes
# ostrivan.pc for the prefix being installed to. /usr and /usr/local get plain paths, which
# pkg-config recognises as the system's and leaves out of what it hands a host; any other prefix
# is found from the file's own folder, so a staged or extracted tree works where it lies.
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/?$")
  string(REGEX REPLACE "/$" "" prefix "${CMAKE_INSTALL_PREFIX}")
else()
  set(prefix "\${pcfiledir}/${OSTRIVAN_PC_TO_PREFIX}")
endif()
set(libdir "\${prefix}/${OSTRIVAN_PC_LIBDIR}")
set(includedir "\${prefix}/${OSTRIVAN_PC_INCLUDEDIR}")
set(version "${OSTRIVAN_PC_VERSION}")
configure_file("${OSTRIVAN_PC_IN}" "${OSTRIVAN_PC_OUT}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${OSTRIVAN_PC_LIBDIR}/pkgconfig" TYPE FILE
     FILES "${OSTRIVAN_PC_OUT}")
