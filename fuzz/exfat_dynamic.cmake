# exFAT mount and dynamic-disk database parsing over fuzz bytes.
korvix_fuzzer(fuzz_exfat_mount ${CMAKE_CURRENT_LIST_DIR}/ExFatMountFuzz.cpp korvix_exfat)
korvix_fuzzer(fuzz_vblk_parse ${CMAKE_CURRENT_LIST_DIR}/VblkParseFuzz.cpp korvix_layout)
