# The full scan's reading plan over a slow failing disk in memory.
add_executable(bench_failing_disk ${CMAKE_CURRENT_LIST_DIR}/FailingDiskBench.cpp)
target_link_libraries(bench_failing_disk PRIVATE korvix_fullscan)
korvix_warnings(bench_failing_disk)
