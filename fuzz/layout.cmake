# The partition tables: MBR, EBR chain and GPT in 512- and 4096-byte LBAs.
korvix_fuzzer(fuzz_partition_table PartitionTableFuzz.cpp korvix_layout)
