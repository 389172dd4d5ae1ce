# The database writer, the CSV reader and the inspection behind dump and verify; the
# command-line tools build, dump and verify; the databases of the build tree.
quarnel_add_test(builder_tests builder_layout_test.cpp builder_csv_test.cpp builder_verify_test.cpp)
target_link_libraries(builder_tests PRIVATE quarnel_builder)

quarnel_add_test(cli_tools_tests cli_tools_test.cpp)
target_link_libraries(cli_tools_tests PRIVATE quarnel_cli quarnel_builder)
target_compile_definitions(cli_tools_tests PRIVATE QUARNEL_SAMPLE_CSV="${PROJECT_SOURCE_DIR}/data/sample.csv")

# The sample and demo databases that the default target builds must verify clean.
if(TARGET sample_db)
    add_test(NAME sample_database_verifies COMMAND quarnel-cli verify --db ${PROJECT_BINARY_DIR}/data/sample.dat)
    add_test(NAME demo_database_verifies COMMAND quarnel-cli verify --db ${PROJECT_BINARY_DIR}/data/qqwry.dat)
    set_tests_properties(sample_database_verifies demo_database_verifies PROPERTIES LABELS unit)
endif()

# The overlay of the demo database recipe (host Python: the native build runs it).
if(NOT CMAKE_CROSSCOMPILING)
    find_package(Python3 COMPONENTS Interpreter REQUIRED)
    add_test(NAME demo_overlay COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/demo_overlay_test.py)
    set_tests_properties(demo_overlay PROPERTIES LABELS unit)
endif()
