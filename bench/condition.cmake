# The cost of file conditions on a listing, and content checks in MB/s (condition-bench.sh).
add_executable(condition_bench ${CMAKE_CURRENT_LIST_DIR}/ConditionBench.cpp)
target_link_libraries(condition_bench PRIVATE korvix_core)
korvix_warnings(condition_bench)
