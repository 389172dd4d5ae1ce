# The batch run, the address scanner, and quarnel-cli batch and filter.
quarnel_add_test(batch_tests batch_run_test.cpp address_scanner_test.cpp batch_golden_test.cpp
    batch_grouped_test.cpp large_db.cpp)
target_link_libraries(batch_tests PRIVATE quarnel_batch)
target_compile_definitions(batch_tests PRIVATE QUARNEL_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")

# The batch on several threads against one thread; also built under ThreadSanitizer by
# scripts/test-legs/25-tsan.
quarnel_add_test(batch_threads_tests batch_threads_test.cpp large_db.cpp)
target_link_libraries(batch_threads_tests PRIVATE quarnel_batch)

quarnel_add_test(cli_batch_tests cli_batch_test.cpp)
target_link_libraries(cli_batch_tests PRIVATE quarnel_cli)
target_compile_definitions(cli_batch_tests PRIVATE QUARNEL_CLI_PATH="$<TARGET_FILE:quarnel-cli>")
add_dependencies(cli_batch_tests quarnel-cli)
if(WIN32)
    target_link_libraries(cli_batch_tests PRIVATE psapi) # peak working set of the child
endif()
