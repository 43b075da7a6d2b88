# Warnings for the project's own targets; errors with KORVIX_WERROR (CI).
option(KORVIX_WERROR "Treat warnings as errors" OFF)
function(korvix_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
        -Wno-sign-conversion -Wnon-virtual-dtor -Woverloaded-virtual)
    if(KORVIX_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# Adds an engine library: every .cpp of the folder, public include root at src/.
function(korvix_library name)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    korvix_warnings(${name})
endfunction()
