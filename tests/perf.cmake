# The reader's fast index against its plain search, on large databases (the demo
# database of the build tree too, when it is there). Benchmarks live in bench/, never here.
quarnel_add_test(fast_index_tests fast_index_test.cpp large_db.cpp)
target_compile_definitions(fast_index_tests PRIVATE QUARNEL_DEMO_DB="${PROJECT_BINARY_DIR}/data/qqwry.dat")
