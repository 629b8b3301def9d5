# penoka_folding_table(<target>): compiles the table of the search folding into <target>. A small
# program of the build machine computes it with ICU and writes it as a C++ source file at build
# time; the library itself does not use ICU.
set(PENOKA_STORAGE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)

function(penoka_folding_table target)
    find_package(ICU REQUIRED COMPONENTS uc)
    if(NOT TARGET penoka_folding_table)
        add_executable(penoka_folding_table
            ${PENOKA_STORAGE_DIR}/tools/GenerateFoldingTable.cpp ${PENOKA_STORAGE_DIR}/FoldingTable.h)
        target_include_directories(penoka_folding_table PRIVATE ${PENOKA_STORAGE_DIR}/..)
        target_link_libraries(penoka_folding_table PRIVATE ICU::uc)
        set_target_properties(penoka_folding_table PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    endif()
    set(output ${CMAKE_CURRENT_BINARY_DIR}/FoldingTableCompiled.cpp)
    add_custom_command(OUTPUT ${output}
        COMMAND penoka_folding_table ${output}
        DEPENDS penoka_folding_table
        COMMENT "Writing the table of the search folding"
        VERBATIM)
    target_sources(${target} PRIVATE ${output})
endfunction()
