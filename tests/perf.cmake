# The reader's fast search against its plain search and decoding, on large databases (the
# demo database of the build tree too, when it is there), on files the builder writes and
# files it never would. Benchmarks live in bench/, never here.
quarnel_add_test(fast_index_tests fast_index_test.cpp large_db.cpp)
target_link_libraries(fast_index_tests PRIVATE quarnel_builder)
target_compile_definitions(fast_index_tests PRIVATE QUARNEL_DEMO_DB="${PROJECT_BINARY_DIR}/data/qqwry.dat")
