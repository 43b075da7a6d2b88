add_executable(bench_vblk_parse ${CMAKE_CURRENT_LIST_DIR}/VblkParseBench.cpp)
target_link_libraries(bench_vblk_parse PRIVATE korvix_layout benchmark::benchmark)
korvix_warnings(bench_vblk_parse)
