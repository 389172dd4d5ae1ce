# The dialogs, driven under Xvfb: one binary, run serially since simulated input is global.
if(TARGET quarnel_ui)
    find_program(QUARNEL_XVFB_RUN xvfb-run)
    add_executable(ui_tests ui_test_main.cpp ui_driver.cpp ui_dialog_test.cpp)
    target_link_libraries(ui_tests PRIVATE quarnel_ui quarnel_testsupport GTest::gtest quarnel_warnings)
    target_compile_definitions(ui_tests PRIVATE
        QUARNEL_SCREENSHOT_DIR="${PROJECT_BINARY_DIR}/screenshots"
        QUARNEL_PAGE_HOST="${QUARNEL_PAGE_HOST}")
    if(QUARNEL_XVFB_RUN)
        set(_gui_runner ${QUARNEL_XVFB_RUN} -a -s "-screen 0 1280x1024x24")
    endif()
    add_test(NAME ui_tests COMMAND ${_gui_runner} $<TARGET_FILE:ui_tests>)
    set_tests_properties(ui_tests PROPERTIES RUN_SERIAL TRUE LABELS gui TIMEOUT 600)
endif()
