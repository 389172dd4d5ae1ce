# quarnel-cli: lookup and info, the options of every command, the database search.
quarnel_add_test(cli_tests cli_lookup_test.cpp cli_options_test.cpp cli_database_test.cpp)
target_link_libraries(cli_tests PRIVATE quarnel_cli)
target_compile_definitions(cli_tests PRIVATE QUARNEL_CLI_PATH="$<TARGET_FILE:quarnel-cli>")
add_dependencies(cli_tests quarnel-cli)

# The manual pages and the bash completion that the build fills from the declarations.
if(TARGET cli_docs)
    set(_pages ${PROJECT_BINARY_DIR}/man/quarnel-cli.1)
    if(QUARNEL_BUILD_UI)
        list(APPEND _pages ${PROJECT_BINARY_DIR}/man/quarnel.1)
    endif()
    add_test(NAME cli_man_pages
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/man_page_test.sh $<TARGET_FILE:quarnel-cli> ${_pages})
    add_test(NAME cli_bash_completion
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/completion_test.sh ${PROJECT_BINARY_DIR}/completion/quarnel-cli)
    set_tests_properties(cli_man_pages cli_bash_completion PROPERTIES LABELS unit)
endif()
