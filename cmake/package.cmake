# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# The documents that an installation carries, and the Debian package that `make package`
# makes from the install rules with CPack (scripts/package configures a build for it
# with the prefix /usr and QUARNEL_DEB_PACKAGE on).
option(QUARNEL_DEB_PACKAGE "Install what a Debian package carries besides (its changelog)" OFF)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/NOTICE ${PROJECT_SOURCE_DIR}/res/debian/copyright
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(QUARNEL_DEB_PACKAGE)
    set(_changelog ${PROJECT_BINARY_DIR}/debian/changelog.Debian)
    add_custom_command(OUTPUT ${_changelog}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/res/debian/changelog ${_changelog}
        COMMAND gzip -9nf ${_changelog}
        DEPENDS ${PROJECT_SOURCE_DIR}/res/debian/changelog
        VERBATIM)
    add_custom_target(debian_changelog ALL DEPENDS ${_changelog}.gz)
    install(FILES ${_changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The service's unit (not enabled by the package: nothing runs at install time).
if(NOT WIN32)
    set(QUARNEL_CLI_PATH ${CMAKE_INSTALL_FULL_BINDIR}/quarnel-cli)
    configure_file(${PROJECT_SOURCE_DIR}/res/systemd/quarnel.service.in ${PROJECT_BINARY_DIR}/systemd/quarnel.service
        @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/systemd/quarnel.service DESTINATION /lib/systemd/system)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarnel)
set(CPACK_PACKAGE_VENDOR "Quarnel developers")
set(CPACK_PACKAGE_CONTACT "Quarnel developers <dev@quarnel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tells where IPv4 addresses are located")
set(CPACK_PACKAGE_DESCRIPTION
    "Quarnel looks IPv4 addresses up in an IP-to-location database file
(qqwry.dat) and answers with a location text: a country text and an area
text in Chinese.
.
It comes as a desktop dialog (single lookups, a file-to-file batch lookup,
a web panel) and as a command line, quarnel-cli: lookups from arguments or
a pipe (plain or JSON Lines), batch runs, a filter that annotates the
addresses in a growing log, tools that build, dump and verify database
files, and an HTTP service (quarnel.service, not enabled at install).
.
A demo database built from open data is installed in /usr/share/quarnel,
where both find it.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from the binaries, as dpkg-shlibdeps computes them; none is listed by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})
include(CPack)
