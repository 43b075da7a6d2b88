# The full scan's state file: bytes read when continued, time to reopen, size (scanstate-bench.sh).
add_executable(scan_state_bench ScanStateBench.cpp)
target_link_libraries(scan_state_bench PRIVATE korvix_core)
korvix_warnings(scan_state_bench)
