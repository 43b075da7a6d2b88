# FAT: boot sector and label, directory entries, whole tree builds.
korvix_fuzzer(fuzz_fat_boot FatBootFuzz.cpp korvix_fat)
korvix_fuzzer(fuzz_fat_dir_entry FatDirEntryFuzz.cpp korvix_fat)
korvix_fuzzer(fuzz_fat_tree FatTreeFuzz.cpp korvix_fat)
