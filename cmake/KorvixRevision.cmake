# cmake -DSOURCE=DIR -DOUTPUT=FILE -P KorvixRevision.cmake: writes the build's
# git revision as a C++ header, touching it only when the revision changed,
# so that a commit does not rebuild more than the one file that shows it.
execute_process(COMMAND git -C "${SOURCE}" describe --always --dirty --abbrev=12
                OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR revision STREQUAL "")
    set(revision "unknown")
endif()
set(text "#pragma once\n#define KORVIX_REVISION \"${revision}\"\n")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
endif()
if(NOT "${old}" STREQUAL "${text}")
    file(WRITE "${OUTPUT}" "${text}")
endif()
