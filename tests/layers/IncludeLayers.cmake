# The layers of the sources, each above the ones it uses: storage <- search <- platform <- the item
# session <- widgets <- forms (the main window and the dialogs) <- the program. The search index
# uses the storage layer alone. The session links Qt Core alone, so it includes no platform header
# either (the platform library links Qt Widgets). No file includes a header of a layer above its
# own. Qt Print Support is the print module's alone (platform/print/): the program file does
# not link it, so no other file includes its headers, nor a header of the module.
#   cmake -DSOURCE_DIR=<the src folder> -P IncludeLayers.cmake
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# The headers of the forms: the windows (forms/) and the layouts uic makes of them.
set(FORMS_HEADERS "forms/|ui_[A-Za-z0-9_]+\\.h")
set(ABOVE_storage "search/|platform/|session/|widgets/|${FORMS_HEADERS}")
set(ABOVE_search "platform/|session/|widgets/|${FORMS_HEADERS}")
set(ABOVE_platform "session/|widgets/|${FORMS_HEADERS}")
set(ABOVE_session "platform/|widgets/|${FORMS_HEADERS}")
set(ABOVE_widgets "${FORMS_HEADERS}")

set(violations "")
set(checked 0)
foreach(layer storage search platform session widgets)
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

set(PRINT_SUPPORT_HEADERS
    "QtPrintSupport/.*|QPrinter|QPrinterInfo|QPrintDialog|QAbstractPrintDialog|QPageSetupDialog|QPrintPreviewDialog|QPrintPreviewWidget|QPrintEngine")
file(GLOB_RECURSE files "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
foreach(file IN LISTS files)
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
    if(shown MATCHES "^platform/print/")
        continue()
    endif()
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
        if(line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
            set(header "${CMAKE_MATCH_1}")
            if(header MATCHES "^(${PRINT_SUPPORT_HEADERS})$" OR header MATCHES "^platform/print/")
                string(APPEND violations "\n  ${shown} includes ${header}, the print module's")
            endif()
        endif()
    endforeach()
endforeach()

if(checked EQUAL 0)
    message(FATAL_ERROR "no sources found under ${SOURCE_DIR}")
endif()
if(violations)
    message(FATAL_ERROR "headers of a higher layer included:${violations}")
endif()
message(STATUS "${checked} files keep to their layers")
