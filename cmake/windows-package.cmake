# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# The Windows download: build-win/quarnel-VERSION-win64.zip (see windows-zip.cmake), made
# by the windows_zip target (`make windows`). The demo database is the native build's:
# the cross build cannot run quarnel-cli to make one.
set(QUARNEL_DEMO_DB "" CACHE FILEPATH "The native build's demo database (build/data/qqwry.dat) for the zip")
set(QUARNEL_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/quarnel-${PROJECT_VERSION}-win64.zip)
add_custom_command(OUTPUT ${QUARNEL_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -DDIALOG=$<TARGET_FILE:quarnel> -DCLI=$<TARGET_FILE:quarnel-cli> -DSTRIP=${CMAKE_STRIP}
        -DDATABASE=${QUARNEL_DEMO_DB} -DREADME=${PROJECT_SOURCE_DIR}/docs/windows-readme.txt
        -DNOTICE=${PROJECT_SOURCE_DIR}/NOTICE -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DOUTPUT=${QUARNEL_WINDOWS_ZIP}
        -P ${CMAKE_CURRENT_LIST_DIR}/windows-zip.cmake
    DEPENDS quarnel quarnel-cli ${QUARNEL_DEMO_DB} ${PROJECT_SOURCE_DIR}/docs/windows-readme.txt ${PROJECT_SOURCE_DIR}/NOTICE
        ${PROJECT_SOURCE_DIR}/LICENSE
        ${CMAKE_CURRENT_LIST_DIR}/windows-zip.cmake
    COMMENT "Packing ${QUARNEL_WINDOWS_ZIP}"
    VERBATIM)
add_custom_target(windows_zip DEPENDS ${QUARNEL_WINDOWS_ZIP})
