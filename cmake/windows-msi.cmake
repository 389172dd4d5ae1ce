# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# Makes the Windows installer from res/quarnel.wxs with wixl (Debian's wixl, of msitools),
# out of the folder that windows-stage.cmake lays out:
#   cmake -DWIXL= -DWXS= -DSTAGE= -DICON= -DVERSION= -DOUTPUT= -P windows-msi.cmake
# The installer's identity is kept here, for the windows_msi target and for the test that
# builds a later version to upgrade with.
cmake_minimum_required(VERSION 3.25) # run with -P: the policies of the project
foreach(_var WIXL WXS STAGE ICON VERSION OUTPUT)
    if(NOT ${_var})
        message(FATAL_ERROR "windows-msi: ${_var} is not set")
    endif()
endforeach()

# The UpgradeCode names Quarnel across all its versions: Windows Installer finds the
# installed version by it, and a newer one replaces it in place. Never change it.
set(UPGRADE_CODE 76D952B6-A0C9-4E67-ACD8-A02568AFE1EF)
# The ProductCode names one version. Derived from the version, it is the same in every
# build of that version, so that two builds of it are one product and never sit side by
# side, and new in the next version, as a major upgrade needs.
string(UUID _product_code NAMESPACE ${UPGRADE_CODE} NAME "Quarnel ${VERSION}" TYPE SHA1 UPPER)

# wixl takes source files by paths relative to its working directory, the stage.
file(RELATIVE_PATH _icon "${STAGE}" "${ICON}")
execute_process(
    COMMAND "${WIXL}" --arch x64 -D "Version=${VERSION}" -D "ProductCode={${_product_code}}"
        -D "UpgradeCode={${UPGRADE_CODE}}" -D "Icon=${_icon}" -o "${OUTPUT}.tmp" "${WXS}"
    WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _rc EQUAL 0 OR NOT EXISTS "${OUTPUT}.tmp")
    file(REMOVE "${OUTPUT}.tmp")
    message(FATAL_ERROR "windows-msi: wixl failed on ${WXS}:\n${_out}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
