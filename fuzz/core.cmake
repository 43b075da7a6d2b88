korvix_fuzzer(fuzz_tree_list ${CMAKE_CURRENT_LIST_DIR}/TreeListFuzz.cpp korvix_core)
