# SPDX-License-Identifier: MIT
# The Debian package: `make package` (or cpack in the build tree) writes
# quillon2adif_VERSION_ARCH.deb from what `cmake --install` installs, under /usr.

# The copyright file and the changelog, as Debian keeps them for every package.
set(Q2A_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/changelog)
add_custom_command(OUTPUT ${Q2A_CHANGELOG}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/changelog ${Q2A_CHANGELOG}
  COMMAND gzip -9nf ${Q2A_CHANGELOG}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
  VERBATIM)
add_custom_target(q2a_changelog ALL DEPENDS ${Q2A_CHANGELOG}.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${Q2A_CHANGELOG}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon2adif)
set(CPACK_PACKAGE_VENDOR Varden)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Quillon2ADIF developers <quillon2adif@varden.net>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert Quillon amateur radio logs into ADIF files")
set(CPACK_PACKAGE_DESCRIPTION [[
Varden's Quillon to ADIF Converter opens a logbook kept by the Quillon logging
program, a dBase table (.dbf) with its memo file (.dbt), shows the contacts in
an editable grid, and writes them to an ADIF file beside the table, ready for
contest loggers, QSL services and online logbooks. Changes made in the grid go
straight back into the log.

The package holds the Qt program (quillon2adif), with its help, menu entry and
icons, and a command-line converter (quillon2adif-cli) that converts many logs
at a time without a desktop.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so the libraries cannot tell: the help reads its collection through
# Qt's SQLite driver.  The rest comes from the binaries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
