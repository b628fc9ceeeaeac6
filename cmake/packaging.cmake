# make package: one Debian package holding both programs, their manual pages
# and afb120's bash completion, through CPack's DEB generator.
set(RELVEX_PACKAGE_MAINTAINER "relvex maintainers <relvex@localhost>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME relvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "AFB 120 bank statements to UN/EDIFACT FINSTA and ISO 20022 camt.053")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "relvex converts one French bank statement in the AFB 120 (CFONB 120)
layout into one UN/EDIFACT FINSTA D.96A interchange. afb120 checks, shows
and converts the statement files banks really send (raw records or lines,
one or many statements) to JSON, FINSTA or camt.053.")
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
