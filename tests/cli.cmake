# quarnel-cli: lookup and info, the options of every command, the database search.
quarnel_add_test(cli_tests cli_lookup_test.cpp cli_options_test.cpp cli_database_test.cpp)
target_link_libraries(cli_tests PRIVATE quarnel_cli)
target_compile_definitions(cli_tests PRIVATE QUARNEL_CLI_PATH="$<TARGET_FILE:quarnel-cli>")
add_dependencies(cli_tests quarnel-cli)
