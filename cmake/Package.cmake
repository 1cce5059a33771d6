# The Debian package (scripts/package.sh): one package, ostrivan, with the library, its
# development files, ostrivan-print and the docs. Depends: what dpkg-shlibdeps finds the binaries
# linked to, plus what the library loads or asks for by name at run time: libcups2 and libodbc2
# (opened on first use, so dpkg-shlibdeps does not see them; the versions are those where the
# functions it takes from them first appeared), the Qt SQL driver plugins of its providers (SQLite,
# ODBC, PostgreSQL), fontconfig and the Song faces the layouts ask for.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrivan)
set(CPACK_PACKAGE_VENDOR "Ostrivan")
set(CPACK_PACKAGE_CONTACT "Ostrivan maintainers <ostrivan@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prints the maintenance dispatch list (维修派工单) of a work order")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "prints the maintenance dispatch list of a work order\n"
    " libOstrivan.so.1 exports printfixsend2, which a maintenance-management host calls with\n"
    " the id of a work order: the library reads the order, its workers and its materials from\n"
    " the maintenance database and prints the dispatch list on a CUPS printer, into a PDF file\n"
    " or in a preview window, through its built-in layout or a report template.\n"
    " .\n"
    " Includes ostrivan-print (the command-line host), the header, pkg-config and CMake files.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libcups2 (>= 1.7.0), libodbc2 (>= 2.3.1), libqt6sql6-sqlite, libqt6sql6-odbc, libqt6sql6-psql, fontconfig, fonts-arphic-gbsn00lp, fonts-arphic-uming")
# SQL Server (the hosts' database) through FreeTDS, and a local CUPS server to print on; the
# PostgreSQL ODBC driver and the CUPS command-line tools (lpoptions, lpstat) are for some sites only.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tdsodbc, cups-daemon")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "odbc-postgresql, cups-client")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
