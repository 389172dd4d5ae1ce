# The batch run, the address scanner, and quarnel-cli batch and filter.
quarnel_add_test(batch_tests batch_run_test.cpp address_scanner_test.cpp)
target_link_libraries(batch_tests PRIVATE quarnel_batch)

quarnel_add_test(cli_batch_tests cli_batch_test.cpp)
target_link_libraries(cli_batch_tests PRIVATE quarnel_cli)
target_compile_definitions(cli_batch_tests PRIVATE QUARNEL_CLI_PATH="$<TARGET_FILE:quarnel-cli>")
add_dependencies(cli_batch_tests quarnel-cli)
