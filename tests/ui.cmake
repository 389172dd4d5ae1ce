# The dialogs, driven under Xvfb: one binary, run serially since simulated input is global.
# In the Windows cross build the same suite, with the MSW-only cases, runs under Wine in
# Xvfb (wine-gui-run), against the program's own resources.
if(TARGET quarnel_ui)
    find_program(QUARNEL_XVFB_RUN xvfb-run)
    # The web panel's page comes from a server inside the test, on a port fixed at
    # configure time (the page address is a constant of the program).
    if(NOT QUARNEL_TEST_PAGE_PORT)
        string(RANDOM LENGTH 4 ALPHABET 123456789 _r)
        math(EXPR _port "30000 + ${_r} % 20000")
        set(QUARNEL_TEST_PAGE_PORT ${_port} CACHE STRING "Port on 127.0.0.1 of the GUI tests' page server")
    endif()
    add_executable(ui_tests ui_test_main.cpp ui_driver.cpp ui_dialog_test.cpp ui_panel_about_test.cpp
        ui_batch_test.cpp ${PROJECT_SOURCE_DIR}/ui/page_address.cpp)
    target_link_libraries(ui_tests PRIVATE quarnel_ui quarnel_cli quarnel_testsupport GTest::gtest quarnel_warnings)
    target_compile_definitions(ui_tests PRIVATE
        QUARNEL_SCREENSHOT_DIR="${PROJECT_BINARY_DIR}/screenshots"
        QUARNEL_RES_DIR="${PROJECT_SOURCE_DIR}/res"
        QUARNEL_TEST_PAGE_PORT=${QUARNEL_TEST_PAGE_PORT}
        QUARNEL_PAGE_HOST="127.0.0.1:${QUARNEL_TEST_PAGE_PORT}")
    if(WIN32)
        # The page server is POSIX only: Wine's browser control shows no page anyway.
        target_sources(ui_tests PRIVATE ui_msw_test.cpp)
        quarnel_add_resources(ui_tests)
        add_dependencies(ui_tests quarnel) # its resources are read back
        if(QUARNEL_XVFB_RUN AND QUARNEL_WINE_GUI_RUN)
            add_test(NAME ui_tests COMMAND ${QUARNEL_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                ${QUARNEL_WINE_GUI_RUN} $<TARGET_FILE:ui_tests>)
            set_tests_properties(ui_tests PROPERTIES RUN_SERIAL TRUE LABELS gui TIMEOUT 900)
        endif()
    else()
        target_sources(ui_tests PRIVATE ui_http_server.cpp)
        if(QUARNEL_XVFB_RUN)
            set(_gui_runner ${QUARNEL_XVFB_RUN} -a -s "-screen 0 1280x1024x24")
        endif()
        add_test(NAME ui_tests COMMAND ${_gui_runner} $<TARGET_FILE:ui_tests>)
        set_tests_properties(ui_tests PROPERTIES RUN_SERIAL TRUE LABELS gui TIMEOUT 600)
    endif()
endif()

# The dialog through AT-SPI, as a screen reader sees and operates it. Needs Debian's
# python3 with pyatspi (python3-pyatspi), a D-Bus session and the AT-SPI bus (at-spi2-core).
if(TARGET quarnel AND QUARNEL_XVFB_RUN AND NOT WIN32)
    find_program(QUARNEL_DBUS_RUN_SESSION dbus-run-session)
    find_program(QUARNEL_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
    if(QUARNEL_SYSTEM_PYTHON)
        execute_process(COMMAND ${QUARNEL_SYSTEM_PYTHON} -c "import pyatspi"
            RESULT_VARIABLE _no_pyatspi OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(QUARNEL_DBUS_RUN_SESSION AND QUARNEL_SYSTEM_PYTHON AND _no_pyatspi EQUAL 0)
        add_test(NAME ui_atspi
            COMMAND ${QUARNEL_XVFB_RUN} -a ${QUARNEL_DBUS_RUN_SESSION} --
                ${QUARNEL_SYSTEM_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/ui_atspi_probe.py $<TARGET_FILE:quarnel>)
        set_tests_properties(ui_atspi PROPERTIES RUN_SERIAL TRUE LABELS gui TIMEOUT 120)
    else()
        message(STATUS "ui_atspi: no dbus-run-session or Debian python3 with pyatspi; the AT-SPI probe is not run")
    endif()
endif()
