# The quick search: the FAT and NTFS boot-sector checks and a whole search on a fuzzed small disk.
korvix_fuzzer(fuzz_quick_search QuickSearchFuzz.cpp korvix_search)
