# The layers of the sources, each above the ones it uses: storage <- platform <- widgets <- forms
# (the main window and the dialogs) <- the program. No file includes a header of a layer above
# its own.
#   cmake -DSOURCE_DIR=<the src folder> -P IncludeLayers.cmake
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# The headers of the forms: the windows and the layouts uic makes of them.
set(FORMS_HEADERS "PENUnit[A-Za-z]*\\.h|KmUnit\\.h|OptUnit\\.h|ui_[A-Za-z0-9_]+\\.h")
set(ABOVE_storage "platform/|widgets/|${FORMS_HEADERS}")
set(ABOVE_platform "widgets/|${FORMS_HEADERS}")
set(ABOVE_widgets "${FORMS_HEADERS}")

set(violations "")
set(checked 0)
foreach(layer storage platform widgets)
    file(GLOB_RECURSE files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
    foreach(file IN LISTS files)
        math(EXPR checked "${checked} + 1")
        file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line IN LISTS includes)
            if(line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
                set(header "${CMAKE_MATCH_1}")
                if(header MATCHES "^(.*/)?(${ABOVE_${layer}})")
                    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
                    string(APPEND violations "\n  ${shown} (${layer}) includes ${header}")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

if(checked EQUAL 0)
    message(FATAL_ERROR "no sources found under ${SOURCE_DIR}")
endif()
if(violations)
    message(FATAL_ERROR "headers of a higher layer included:${violations}")
endif()
message(STATUS "${checked} files keep to their layers")
