# Thumbnails of a folder of 500 pictures while the view scrolls
# (bench/thumbnail-bench.sh makes the image): how long the interface
# thread stalls.
if(TARGET korvix_ui_pages)
    add_executable(thumbnail_bench ${CMAKE_CURRENT_LIST_DIR}/ThumbnailBench.cpp)
    target_link_libraries(thumbnail_bench PRIVATE korvix_ui_pages)
    korvix_warnings(thumbnail_bench)
endif()
