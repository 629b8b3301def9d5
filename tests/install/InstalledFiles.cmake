cmake_minimum_required(VERSION 3.25)
# Installs the build into a fresh folder and compares the files with the package's list; the
# installed desktop entry and metainfo must pass their validators.
#   cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -P InstalledFiles.cmake
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected
    bin/penoka
    libexec/penoka/penoka
    libexec/penoka/penoka-print.so
    libexec/penoka/ペノカ.hlp
    share/applications/penoka.desktop
    share/doc/penoka/changelog.gz
    share/doc/penoka/copyright
    share/man/man1/penoka.1.gz
    share/man/ja/man1/penoka.1.gz
    share/icons/hicolor/scalable/apps/penoka.svg
    share/metainfo/io.github.penoka.Penoka.metainfo.xml)
foreach(size 16 22 24 32 48 64 128 256)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/penoka.png)
endforeach()
file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
    message(FATAL_ERROR "installed files differ:\n  installed: ${installed}\n  expected:  ${expected}")
endif()

# bin/penoka starts the program file, which has its help file beside it.
file(READ_SYMLINK ${prefix}/bin/penoka target)
if(NOT target STREQUAL "../libexec/penoka/penoka")
    message(FATAL_ERROR "bin/penoka links to ${target}")
endif()
execute_process(COMMAND test -x ${prefix}/bin/penoka RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "bin/penoka is not executable")
endif()
# The program file starts without Qt Print Support; its print module, beside it, brings it.
execute_process(COMMAND readelf -d ${prefix}/libexec/penoka/penoka
    OUTPUT_VARIABLE program_dynamic RESULT_VARIABLE result)
execute_process(COMMAND readelf -d ${prefix}/libexec/penoka/penoka-print.so
    OUTPUT_VARIABLE module_dynamic RESULT_VARIABLE module_result)
if(NOT result EQUAL 0 OR NOT module_result EQUAL 0)
    message(FATAL_ERROR "readelf failed")
endif()
if(NOT program_dynamic MATCHES "NEEDED.*libQt6Widgets" OR program_dynamic MATCHES "PrintSupport")
    message(FATAL_ERROR "the program file's libraries:\n${program_dynamic}")
endif()
if(NOT module_dynamic MATCHES "NEEDED[^\n]*libQt6PrintSupport")
    message(FATAL_ERROR "the print module's libraries:\n${module_dynamic}")
endif()
file(READ ${prefix}/libexec/penoka/ペノカ.hlp help LIMIT 200)
if(NOT help MATCHES "<html")
    message(FATAL_ERROR "the help file is not the help document")
endif()
# The manual pages: compressed without a name or time stamp (gzip -n), and man renders them
# without a warning (as lintian checks them).
foreach(page share/man/man1/penoka.1.gz share/man/ja/man1/penoka.1.gz)
    file(READ ${prefix}/${page} header LIMIT 8 HEX)
    # The magic number, deflate, no flags (so no name), and a time stamp of zero.
    if(NOT header STREQUAL "1f8b080000000000")
        message(FATAL_ERROR "${page} is not compressed with gzip -n: ${header}")
    endif()
    execute_process(COMMAND env LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z ${prefix}/${page}
        OUTPUT_QUIET ERROR_VARIABLE warnings RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
        message(FATAL_ERROR "man ${page}: ${result}\n${warnings}")
    endif()
    execute_process(COMMAND env LC_ALL=C.UTF-8 man -E UTF-8 -l ${prefix}/${page}
        OUTPUT_VARIABLE rendered ENCODING UTF-8 RESULT_VARIABLE result)
    if(NOT rendered MATCHES "penoka - " OR NOT rendered MATCHES "Ctrl\\+R")
        message(FATAL_ERROR "man ${page} shows:\n${rendered}")
    endif()
endforeach()
foreach(size 16 22 24 32 48 64 128 256)
    # A PNG's width and height are big-endian words at bytes 16 and 20.
    file(READ ${prefix}/share/icons/hicolor/${size}x${size}/apps/penoka.png header
        OFFSET 16 LIMIT 8 HEX)
    math(EXPR hex_size "${size}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${hex_size}" 2 -1 digits)
    string(LENGTH "${digits}" length)
    math(EXPR zeros "8 - ${length}")
    string(REPEAT "0" ${zeros} padding)
    if(NOT header STREQUAL "${padding}${digits}${padding}${digits}")
        message(FATAL_ERROR "icon ${size}x${size} has the size ${header}")
    endif()
endforeach()

execute_process(COMMAND desktop-file-validate ${prefix}/share/applications/penoka.desktop
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate failed")
endif()
file(STRINGS ${prefix}/share/applications/penoka.desktop entry ENCODING UTF-8)
foreach(line "Name=ペノカ" "Name[en]=Penoka" "Exec=penoka" "Icon=penoka"
        "Categories=Utility;TextEditor;" "StartupWMClass=penoka" "Actions=new-memo;show;"
        "[Desktop Action new-memo]" "Name=新しいメモ" "Exec=penoka --new"
        "[Desktop Action show]" "Name=表示" "Exec=penoka --show")
    if(NOT line IN_LIST entry)
        message(FATAL_ERROR "the desktop entry lacks ${line}")
    endif()
endforeach()
execute_process(COMMAND appstreamcli validate --no-net
    ${prefix}/share/metainfo/io.github.penoka.Penoka.metainfo.xml RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate failed")
endif()
file(REMOVE_RECURSE ${prefix})
