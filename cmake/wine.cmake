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
set(QUARNEL_WINEPREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${PROJECT_BINARY_DIR}/wine-run
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)
