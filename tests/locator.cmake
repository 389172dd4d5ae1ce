# The reader, the address text rules and the code page layer.
quarnel_add_test(locator_tests locator_format_test.cpp locator_search_test.cpp address_text_test.cpp
    malformed_db_test.cpp code_page_test.cpp location_parts_test.cpp large_db.cpp)
target_compile_definitions(locator_tests PRIVATE QUARNEL_DEMO_DB="${PROJECT_BINARY_DIR}/data/qqwry.dat")
