# NTFS tree build over a 100 000-file volume (bench/ntfs-bench.sh makes the image).
add_executable(ntfs_tree_bench ${CMAKE_CURRENT_LIST_DIR}/NtfsTreeBench.cpp)
target_link_libraries(ntfs_tree_bench PRIVATE korvix_ntfs korvix_storage)
korvix_warnings(ntfs_tree_bench)
