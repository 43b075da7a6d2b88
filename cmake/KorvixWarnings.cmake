# Warnings for the project's own targets; errors with KORVIX_WERROR (CI).
option(KORVIX_WERROR "Treat warnings as errors" OFF)
function(korvix_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
        -Wno-sign-conversion -Wnon-virtual-dtor -Woverloaded-virtual)
    if(KORVIX_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# korvix_library(NAME [SUBFOLDER...]) adds an engine library: every .cpp of
# the folder and of the subfolders named, public include root at src/.
function(korvix_library name)
    set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(dir ${ARGN})
        list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    endforeach()
    file(GLOB sources CONFIGURE_DEPENDS ${patterns})
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    korvix_warnings(${name})
endfunction()
