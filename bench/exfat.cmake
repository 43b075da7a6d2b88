# exFAT: tree build over a volume of 100 000 files.
add_executable(bench_exfat_tree ExFatTreeBench.cpp)
target_link_libraries(bench_exfat_tree PRIVATE korvix_exfat benchmark::benchmark)
target_compile_definitions(bench_exfat_tree PRIVATE KORVIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
korvix_warnings(bench_exfat_tree)
