# FAT: tree build over a FAT32 volume of 100 000 files.
add_executable(bench_fat_tree FatTreeBench.cpp)
target_link_libraries(bench_fat_tree PRIVATE korvix_fat benchmark::benchmark)
target_compile_definitions(bench_fat_tree PRIVATE KORVIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
korvix_warnings(bench_fat_tree)
