# SPDX-License-Identifier: Apache-2.0
# SPDX-FileCopyrightText: 2026 Quarnel developers
# Tests of a Windows cross build run under Wine: every test command goes through
# the build tree's wine-run, which uses a Wine prefix inside the build tree.
find_program(QUARNEL_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
if(NOT QUARNEL_WINE)
    find_program(QUARNEL_WINE NAMES wine64 wine)
endif()
if(NOT QUARNEL_WINE)
    message(WARNING "No Wine loader found: the Windows tests are built but cannot be run here")
    return()
endif()
get_filename_component(_wine_dir ${QUARNEL_WINE} DIRECTORY)
find_program(QUARNEL_WINESERVER NAMES wineserver64 wineserver PATHS ${_wine_dir} NO_DEFAULT_PATH)
if(NOT QUARNEL_WINESERVER)
    find_program(QUARNEL_WINESERVER NAMES wineserver64 wineserver REQUIRED)
endif()
# wine-run: no display, for the unit and command-line suites; wine-gui-run: the X display
# it is given, for the dialogs' suite, in a prefix of its own (the desktop of a prefix is
# bound to the display its first program had); wine-msi-run: no display, for the
# installer's test, in a prefix of its own that the test makes afresh, as it installs
# into Program Files and the registry.
set(QUARNEL_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
set(QUARNEL_WINE_MSI_PREFIX ${PROJECT_BINARY_DIR}/wine-prefix-msi)
foreach(_runner wine-run wine-gui-run wine-msi-run)
    set(QUARNEL_WINE_GUI 0)
    if(_runner STREQUAL "wine-run")
        set(QUARNEL_WINEPREFIX ${QUARNEL_WINE_PREFIX})
    elseif(_runner STREQUAL "wine-gui-run")
        set(QUARNEL_WINE_GUI 1)
        set(QUARNEL_WINEPREFIX ${PROJECT_BINARY_DIR}/wine-prefix-gui)
    else()
        set(QUARNEL_WINEPREFIX ${QUARNEL_WINE_MSI_PREFIX})
    endif()
    configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${PROJECT_BINARY_DIR}/${_runner}
        @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(QUARNEL_WINE_GUI_RUN ${PROJECT_BINARY_DIR}/wine-gui-run)
set(QUARNEL_WINE_MSI_RUN ${PROJECT_BINARY_DIR}/wine-msi-run)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)
