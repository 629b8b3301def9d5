# penoka_cp932_tables(<target>): compiles the code page 932 lookup tables into <target>. A small
# program of the build machine (the table builder of src/storage with the platform's converter)
# writes them as a C++ source file at build time.
set(PENOKA_STORAGE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)

function(penoka_cp932_tables target)
    add_executable(penoka_cp932_tables
        ${PENOKA_STORAGE_DIR}/tools/GenerateCp932Tables.cpp
        ${PENOKA_STORAGE_DIR}/Cp932Tables.cpp ${PENOKA_STORAGE_DIR}/Cp932Tables.h)
    target_include_directories(penoka_cp932_tables PRIVATE ${PENOKA_STORAGE_DIR}/..)
    target_link_libraries(penoka_cp932_tables PRIVATE Qt6::Core)
    set_target_properties(penoka_cp932_tables PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/Cp932TablesCompiled.cpp)
    add_custom_command(OUTPUT ${output}
        COMMAND penoka_cp932_tables ${output}
        DEPENDS penoka_cp932_tables
        COMMENT "Writing the code page 932 tables"
        VERBATIM)
    target_sources(${target} PRIVATE ${output})
endfunction()
