# The hostile-input suite: broken and malicious databases (and, with the batch run, inputs
# and outputs), each a table row that must end as a clear error or the fallback text.
quarnel_add_test(hostile_tests hostile_db_test.cpp hostile_batch_test.cpp)
target_link_libraries(hostile_tests PRIVATE quarnel_batch)
