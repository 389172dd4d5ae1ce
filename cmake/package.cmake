# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# The documents that an installation carries, and the Debian packages that `make package`
# makes from the install rules with CPack (scripts/package configures a build for it
# with the prefix /usr and QUARNEL_DEB_PACKAGE on), one per install component: quarnel
# (the programs, every rule that names no component), libquarnel1 (component library),
# libquarnel-dev (component development) and python3-quarnel (component python).
option(QUARNEL_DEB_PACKAGE "Install what a Debian package carries besides (its changelog)" OFF)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/NOTICE ${PROJECT_SOURCE_DIR}/res/debian/copyright
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The C library's packages: each its copyright; the -dev package the library's manual.
set(_library_docs ${CMAKE_INSTALL_DATAROOTDIR}/doc/libquarnel1)
set(_development_docs ${CMAKE_INSTALL_DATAROOTDIR}/doc/libquarnel-dev)
install(FILES ${PROJECT_SOURCE_DIR}/res/debian/copyright.library DESTINATION ${_library_docs} RENAME copyright
    COMPONENT library)
install(FILES ${PROJECT_SOURCE_DIR}/res/debian/copyright.library DESTINATION ${_development_docs} RENAME copyright
    COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/docs/library.md DESTINATION ${_development_docs} COMPONENT development)
# The Python module's package: its copyright, and the page of the module and of Dask.
set(_python_docs ${CMAKE_INSTALL_DATAROOTDIR}/doc/python3-quarnel)
if(TARGET quarnel_python)
    install(FILES ${PROJECT_SOURCE_DIR}/res/debian/copyright.python DESTINATION ${_python_docs} RENAME copyright
        COMPONENT python)
    install(FILES ${PROJECT_SOURCE_DIR}/docs/python.md ${PROJECT_SOURCE_DIR}/docs/scale-out.md
        DESTINATION ${_python_docs} COMPONENT python)
endif()
if(QUARNEL_DEB_PACKAGE)
    set(_changelog ${PROJECT_BINARY_DIR}/debian/changelog.Debian)
    add_custom_command(OUTPUT ${_changelog}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/res/debian/changelog ${_changelog}
        COMMAND gzip -9nf ${_changelog}
        DEPENDS ${PROJECT_SOURCE_DIR}/res/debian/changelog
        VERBATIM)
    add_custom_target(debian_changelog ALL DEPENDS ${_changelog}.gz)
    install(FILES ${_changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
    install(FILES ${_changelog}.gz DESTINATION ${_library_docs} COMPONENT library)
    install(FILES ${_changelog}.gz DESTINATION ${_development_docs} COMPONENT development)
    if(TARGET quarnel_python)
        install(FILES ${_changelog}.gz DESTINATION ${_python_docs} COMPONENT python)
    endif()
endif()

# The service's unit (not enabled by the package: nothing runs at install time).
if(NOT WIN32)
    set(QUARNEL_CLI_PATH ${CMAKE_INSTALL_FULL_BINDIR}/quarnel-cli)
    configure_file(${PROJECT_SOURCE_DIR}/res/systemd/quarnel.service.in ${PROJECT_BINARY_DIR}/systemd/quarnel.service
        @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/systemd/quarnel.service DESTINATION /lib/systemd/system)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL quarnel library development)
if(TARGET quarnel_python)
    list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_PACKAGE_NAME quarnel)
set(CPACK_DEBIAN_PACKAGE_SOURCE quarnel)
set(CPACK_PACKAGE_VENDOR "Quarnel developers")
set(CPACK_PACKAGE_CONTACT "Quarnel developers <dev@quarnel.example>")
# Each package's description starts with its own synopsis: CPack puts a summary of the
# project's before every component's unless the summary is CPack's default, which it is.
set(CPACK_DEBIAN_QUARNEL_DESCRIPTION
    "tells where IPv4 addresses are located
Quarnel looks IPv4 addresses up in an IP-to-location database file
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
# Dependencies from the binaries, as dpkg-shlibdeps computes them; none is listed by hand
# (but the library that quarnel-cli loads itself, below).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_QUARNEL_PACKAGE_NAME quarnel)
# quarnel-cli loads libmaxminddb itself, only to read an MMDB file (build --input-format
# mmdb; mmdb/maxminddb_library_posix.cpp), so dpkg-shlibdeps does not see it. Every other
# command and the dialog work without it, and the import then says which package to
# install: a Recommends, at the version whose symbols file brings the four functions used.
set(CPACK_DEBIAN_QUARNEL_PACKAGE_RECOMMENDS "libmaxminddb0 (>= 1.0.2)")

# libquarnel1: the shared library, and what programs built against it depend on: its
# symbols file (each function at the version that brought it) and shlibs.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libquarnel1)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_MULTIARCH same)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# dpkg renews the linker cache through the ldconfig trigger (the triggers file);
# scripts/package takes out the scripts that CPack writes to call ldconfig besides.
set(_library_control ${PROJECT_SOURCE_DIR}/res/debian/libquarnel1)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${_library_control}/symbols ${_library_control}/triggers)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "C library to tell where IPv4 addresses are located
libquarnel looks IPv4 addresses up in an IP-to-location database file
(qqwry.dat) and answers with a location text: a country text and an area
text in Chinese, in UTF-8 or as the file's code page 936 bytes.
.
It maps the file read-only, checks every offset it follows, answers any
number of threads on one handle, and holds each distinct answer once.
.
This package holds the shared library.")

# libquarnel-dev: what a program is built with.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libquarnel-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_MULTIARCH same)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libquarnel1 (= ${PROJECT_VERSION}-1)")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "C library to tell where IPv4 addresses are located - development files
libquarnel looks IPv4 addresses up in an IP-to-location database file
(qqwry.dat) and answers with a location text: a country text and an area
text in Chinese, in UTF-8 or as the file's code page 936 bytes.
.
This package holds the header quarnel.h, the link to the library, its
pkg-config file (quarnel) and its CMake package (find_package(Quarnel)),
and the library's manual with an example.")
# python3-quarnel: the module quarnel in Debian's dist-packages. Its native part is built
# for one Python's ABI, hence python3 between that version and the next; libquarnel1 by
# hand, since dpkg-shlibdeps has no information on a library of this build (it finds the
# library in the build tree's lib/ and names the system's libraries).
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-quarnel)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
if(TARGET quarnel_python)
    string(REGEX MATCH "^[0-9]+" _python_major ${QUARNEL_PYTHON_VERSION})
    string(REGEX MATCH "[0-9]+$" _python_minor ${QUARNEL_PYTHON_VERSION})
    math(EXPR _python_next "${_python_minor} + 1")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
        "libquarnel1 (>= ${PROJECT_VERSION}), python3 (>= ${QUARNEL_PYTHON_VERSION}), python3 (<< ${_python_major}.${_python_next})")
    get_target_property(_library_dir libquarnel LIBRARY_OUTPUT_DIRECTORY)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${_library_dir})
endif()
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-numpy, python3-distributed")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Python module to tell where IPv4 addresses are located
The module quarnel looks IPv4 addresses up in an IP-to-location database
file (qqwry.dat) and answers with named tuples of str: the location text,
the country text and the area text, as quarnel-cli lookup --json gives them.
.
It takes addresses as text, int or ipaddress.IPv4Address, one at a time or
as any iterable; numpy arrays of uint32 are read without a Python object per
address, and the GIL is let go while the lookups run. A database may be
shared by threads, and pickles as its path for multiprocessing and Dask.
.
This package holds the module for Python 3, with its type stubs.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})
include(CPack)
