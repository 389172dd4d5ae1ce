# The Windows download (cross build only): what the zip holds, checked on the host.
if(WIN32 AND TARGET windows_zip)
    find_program(QUARNEL_OBJDUMP NAMES ${CMAKE_CXX_COMPILER_TARGET}-objdump x86_64-w64-mingw32-objdump objdump)
    add_test(NAME windows_zip COMMAND ${CMAKE_COMMAND} -DZIP=${QUARNEL_WINDOWS_ZIP} -DDATABASE=${QUARNEL_DEMO_DB}
        -DOBJDUMP=${QUARNEL_OBJDUMP} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/windows-zip-check
        -P ${PROJECT_SOURCE_DIR}/cmake/check-windows-zip.cmake)
    set_tests_properties(windows_zip PROPERTIES LABELS package)
endif()
