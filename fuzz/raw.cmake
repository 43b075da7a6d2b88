# The signature scan: the RAW controller with every analyser over fuzzed block sequences.
korvix_fuzzer(fuzz_raw_scan RawScanFuzz.cpp korvix_raw)
