# NTFS structures from untrusted bytes.
korvix_fuzzer(fuzz_ntfs_record NtfsRecordFuzz.cpp korvix_ntfs)
korvix_fuzzer(fuzz_ntfs_runlist NtfsRunListFuzz.cpp korvix_ntfs)
korvix_fuzzer(fuzz_ntfs_extension NtfsExtensionFuzz.cpp korvix_ntfs)
korvix_fuzzer(fuzz_ntfs_index NtfsIndexRecordFuzz.cpp korvix_ntfs)
