# The signature scan over a large image (raw-bench.sh times it against cat and PhotoRec).
add_executable(raw_scan_image RawScanImage.cpp)
target_link_libraries(raw_scan_image PRIVATE korvix_raw korvix_fullscan korvix_storage)
korvix_warnings(raw_scan_image)
