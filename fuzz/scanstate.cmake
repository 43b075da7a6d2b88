korvix_fuzzer(fuzz_scan_state ${CMAKE_CURRENT_LIST_DIR}/ScanStateFuzz.cpp korvix_core)
