# LZNT1 expansion of compression units from untrusted bytes.
korvix_fuzzer(fuzz_lznt1 Lznt1Fuzz.cpp korvix_recover)
