# Quick search over a large sparse disk (bench/quickscan-bench.sh makes the image).
add_executable(quickscan_bench ${CMAKE_CURRENT_LIST_DIR}/QuickScanBench.cpp)
target_link_libraries(quickscan_bench PRIVATE korvix_search korvix_storage)
korvix_warnings(quickscan_bench)
