# SPDX-License-Identifier: MIT
# make package: one Debian package holding both programs, their manual pages,
# afb120's bash completion, and the copyright and changelog that Debian asks
# of every package, through CPack's DEB generator.
# A packager names themselves here (make package MAINTAINER='Name <mail>');
# the placeholder is no address, and lintian says so.
set(RELVEX_PACKAGE_MAINTAINER "relvex maintainers <relvex@localhost>"
    CACHE STRING "The Maintainer field of the Debian package and its changelog")

# /usr/share/doc/relvex: copyright (DEP-5, from LICENSE) and changelog.gz
# (from CHANGELOG.md), remade when either changes.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(package_docs ${PROJECT_BINARY_DIR}/package-docs)
add_custom_command(
  OUTPUT ${package_docs}/copyright ${package_docs}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${package_docs}
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DOUTPUT_DIR=${package_docs} -DVERSION=${PROJECT_VERSION}
          "-DMAINTAINER=${RELVEX_PACKAGE_MAINTAINER}"
          -P ${PROJECT_SOURCE_DIR}/cmake/package_docs.cmake
  COMMAND ${GZIP_PROGRAM} -9 -n -f ${package_docs}/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          ${PROJECT_SOURCE_DIR}/cmake/package_docs.cmake
  VERBATIM)
add_custom_target(package_docs ALL
  DEPENDS ${package_docs}/copyright ${package_docs}/changelog.gz)
install(FILES ${package_docs}/copyright ${package_docs}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME relvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "AFB 120 bank statements to FINSTA, camt.053, JSON and CSV")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "relvex converts one French bank statement in the AFB 120 (CFONB 120)
layout into one UN/EDIFACT FINSTA D.96A interchange. afb120 checks, shows
and converts the statement files banks really send (raw records or lines,
one or many statements) to JSON, CSV, FINSTA or ISO 20022 camt.053.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RELVEX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The Depends field comes from the libraries the programs link, through
# dpkg-shlibdeps (Debian's dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
set(CPACK_STRIP_FILES ON)
include(CPack)
