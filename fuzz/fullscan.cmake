# The full scan: the FAT and NTFS scanners over a fuzzed disk of a few blocks, and their tree builds.
korvix_fuzzer(fuzz_full_scan FullScanFuzz.cpp korvix_fullscan)
