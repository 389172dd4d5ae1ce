# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# The Windows downloads, both made of one staged folder (windows-stage.cmake), with the
# programs and, for C programs, the library (quarnel.dll, quarnel.h, its import libraries):
# build-win/quarnel-VERSION-win64.zip, by the windows_zip target, and
# build-win/quarnel-VERSION-x64.msi, by the windows_msi target (wixl on res/quarnel.wxs,
# see windows-msi.cmake); `make windows` makes both. The demo database is the native
# build's: the cross build cannot run quarnel-cli to make one.
set(QUARNEL_DEMO_DB "" CACHE FILEPATH "The native build's demo database (build/data/qqwry.dat) for the downloads")
set(QUARNEL_WINDOWS_STAGE ${PROJECT_BINARY_DIR}/windows-stage)
# quarnel-cli.exe carries libmaxminddb (mmdb/), whose NOTICE the downloads carry too.
set(_library_notices)
set(_notice_files)
if(QUARNEL_MAXMINDDB_SOURCE_DIR)
    list(APPEND _notice_files ${QUARNEL_MAXMINDDB_SOURCE_DIR}/NOTICE)
    list(APPEND _library_notices "libmaxminddb 1.7.1, in quarnel-cli.exe (Apache License 2.0: LICENSE.txt)"
        ${QUARNEL_MAXMINDDB_SOURCE_DIR}/NOTICE)
endif()
# The programs, and the C library for Windows programs: quarnel.dll beside them, the
# header and the import libraries (MinGW-w64's, and the .def from which other toolchains
# make theirs).
set(QUARNEL_WINDOWS_FILES quarnel.exe quarnel-cli.exe qqwry.dat README.txt NOTICE.txt LICENSE.txt
    quarnel.dll include/quarnel.h lib/libquarnel.dll.a lib/quarnel.def)
list(TRANSFORM QUARNEL_WINDOWS_FILES PREPEND ${QUARNEL_WINDOWS_STAGE}/ OUTPUT_VARIABLE _staged)
add_custom_command(OUTPUT ${_staged}
    COMMAND ${CMAKE_COMMAND} -DDIALOG=$<TARGET_FILE:quarnel> -DCLI=$<TARGET_FILE:quarnel-cli> -DSTRIP=${CMAKE_STRIP}
        -DDATABASE=${QUARNEL_DEMO_DB} -DREADME=${PROJECT_SOURCE_DIR}/docs/windows-readme.txt
        -DNOTICE=${PROJECT_SOURCE_DIR}/NOTICE -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DSTAGE=${QUARNEL_WINDOWS_STAGE}
        -DLIBRARY=$<TARGET_FILE:libquarnel> -DIMPORT_LIBRARY=$<TARGET_LINKER_FILE:libquarnel>
        -DHEADER=${PROJECT_SOURCE_DIR}/library/quarnel.h -DDEF=${PROJECT_SOURCE_DIR}/library/quarnel.def
        "-DLIBRARY_NOTICES=${_library_notices}"
        -P ${CMAKE_CURRENT_LIST_DIR}/windows-stage.cmake
    DEPENDS quarnel quarnel-cli ${QUARNEL_DEMO_DB} ${PROJECT_SOURCE_DIR}/docs/windows-readme.txt ${PROJECT_SOURCE_DIR}/NOTICE
        ${PROJECT_SOURCE_DIR}/LICENSE libquarnel ${PROJECT_SOURCE_DIR}/library/quarnel.h
        ${PROJECT_SOURCE_DIR}/library/quarnel.def ${_notice_files}
        ${CMAKE_CURRENT_LIST_DIR}/windows-stage.cmake
    COMMENT "Staging the Windows downloads in ${QUARNEL_WINDOWS_STAGE}"
    VERBATIM)

set(QUARNEL_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/quarnel-${PROJECT_VERSION}-win64.zip)
# A fixed time stamp, so that the same inputs make the same zip.
add_custom_command(OUTPUT ${QUARNEL_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${QUARNEL_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${QUARNEL_WINDOWS_ZIP} --format=zip "--mtime=2026-01-01 00:00:00Z"
        ${QUARNEL_WINDOWS_FILES}
    WORKING_DIRECTORY ${QUARNEL_WINDOWS_STAGE}
    DEPENDS ${_staged}
    COMMENT "Packing ${QUARNEL_WINDOWS_ZIP}"
    VERBATIM)
add_custom_target(windows_zip DEPENDS ${QUARNEL_WINDOWS_ZIP})

find_program(QUARNEL_WIXL wixl)
if(QUARNEL_WIXL)
    set(QUARNEL_WINDOWS_MSI ${PROJECT_BINARY_DIR}/quarnel-${PROJECT_VERSION}-x64.msi)
    add_custom_command(OUTPUT ${QUARNEL_WINDOWS_MSI}
        COMMAND ${CMAKE_COMMAND} -DWIXL=${QUARNEL_WIXL} -DWXS=${PROJECT_SOURCE_DIR}/res/quarnel.wxs
            -DSTAGE=${QUARNEL_WINDOWS_STAGE} -DICON=${PROJECT_SOURCE_DIR}/res/quarnel.ico -DVERSION=${PROJECT_VERSION}
            -DOUTPUT=${QUARNEL_WINDOWS_MSI} -P ${CMAKE_CURRENT_LIST_DIR}/windows-msi.cmake
        DEPENDS ${_staged} ${PROJECT_SOURCE_DIR}/res/quarnel.wxs ${PROJECT_SOURCE_DIR}/res/quarnel.ico
            ${CMAKE_CURRENT_LIST_DIR}/windows-msi.cmake
        COMMENT "Building ${QUARNEL_WINDOWS_MSI}"
        VERBATIM)
    add_custom_target(windows_msi DEPENDS ${QUARNEL_WINDOWS_MSI})
else()
    message(WARNING "No wixl (Debian's wixl, of msitools; scripts/bootstrap installs it): no MSI")
endif()
