# LZNT1 expansion of compression units from untrusted bytes.
korvix_fuzzer(fuzz_lznt1 Lznt1Fuzz.cpp korvix_recover)
# The content checkers (JPEG, PNG, GIF, ZIP, PDF, MP3, OLE) over untrusted bytes.
korvix_fuzzer(fuzz_content_check ContentCheckFuzz.cpp korvix_recover)
