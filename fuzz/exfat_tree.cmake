# exFAT tree builds over a fuzzed small volume.
korvix_fuzzer(fuzz_exfat_tree ${CMAKE_CURRENT_LIST_DIR}/ExFatTreeFuzz.cpp korvix_exfat)
