# The fuzz targets' entry functions, built without libFuzzer: every seed and every saved
# regression case under fuzz/regressions/<target>/ is replayed through them.
set(_fuzz_dir ${PROJECT_SOURCE_DIR}/fuzz)
quarnel_add_test(fuzz_regression_tests fuzz_regression_test.cpp
    ${_fuzz_dir}/database_target.cpp ${_fuzz_dir}/address_target.cpp ${_fuzz_dir}/csv_target.cpp
    ${_fuzz_dir}/batch_target.cpp
    ${_fuzz_dir}/filter_target.cpp ${_fuzz_dir}/seeds.cpp)
target_link_libraries(fuzz_regression_tests PRIVATE quarnel_builder quarnel_batch)
target_include_directories(fuzz_regression_tests PRIVATE ${_fuzz_dir})
target_compile_definitions(fuzz_regression_tests PRIVATE QUARNEL_FUZZ_DIR="${_fuzz_dir}")
