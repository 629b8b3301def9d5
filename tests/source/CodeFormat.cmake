# Checks that every C++ file of the project keeps the style of the checked-in .clang-format.
#   cmake -DSOURCE_DIR=<the project> -DCLANG_FORMAT=<clang-format> -P CodeFormat.cmake
# Lists the files that differ and fails; `clang-format -i <file>` puts one right.
file(GLOB_RECURSE files
    ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h
    ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h
    ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.h
    ${SOURCE_DIR}/fuzz/*.cpp ${SOURCE_DIR}/fuzz/*.h)
list(LENGTH files count)
if(count EQUAL 0)
    message(FATAL_ERROR "no source files under ${SOURCE_DIR}")
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror --style=file ${files}
    WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE report)
if(NOT result EQUAL 0)
    # Each difference is reported as "<file>:<line>:<column>: error: ..."; name each file once.
    string(REGEX MATCHALL "[^\n]*:[0-9]+:[0-9]+: error" places "${report}")
    set(unformatted "")
    foreach(place IN LISTS places)
        string(REGEX REPLACE ":[0-9]+:[0-9]+: error$" "" file "${place}")
        file(RELATIVE_PATH relative ${SOURCE_DIR} ${file})
        list(APPEND unformatted ${relative})
    endforeach()
    list(REMOVE_DUPLICATES unformatted)
    list(JOIN unformatted "\n  " listed)
    message(FATAL_ERROR "not in the style of .clang-format:\n  ${listed}\n${report}")
endif()
message(STATUS "${count} files in the style of .clang-format")
