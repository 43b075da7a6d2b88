# The file browser over a volume of 100 000 files (bench/browser-bench.sh
# makes the image): opening a folder of 10 000 files, checking the root.
if(TARGET korvix_ui_pages)
    add_executable(browser_bench ${CMAKE_CURRENT_LIST_DIR}/BrowserBench.cpp)
    target_link_libraries(browser_bench PRIVATE korvix_ui_pages)
    korvix_warnings(browser_bench)
endif()
