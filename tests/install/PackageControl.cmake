cmake_minimum_required(VERSION 3.25)
# Makes the Debian package of the build and reads its control file: the program cannot show a
# window without Qt's platform plugins, which no library it links brings, so the package depends
# on them; Wayland's plugin is recommended; the libraries come from dpkg-shlibdeps as before.
#   cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -P PackageControl.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND cpack -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB packages ${WORK_DIR}/*.deb)
list(LENGTH packages count)
if(NOT result EQUAL 0 OR NOT count EQUAL 1)
    message(FATAL_ERROR "cpack made no package: ${result}\n${output}")
endif()
execute_process(COMMAND dpkg-deb --field ${packages} Depends
    OUTPUT_VARIABLE depends RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND dpkg-deb --field ${packages} Recommends
    OUTPUT_VARIABLE recommends RESULT_VARIABLE recommends_result OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0 OR NOT recommends_result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot read ${packages}")
endif()
string(REPLACE ", " ";" depends_list "${depends}")
string(REPLACE ", " ";" recommends_list "${recommends}")
if(NOT "qt6-qpa-plugins" IN_LIST depends_list OR NOT depends MATCHES "libqt6widgets6")
    message(FATAL_ERROR "Depends: ${depends}")
endif()
if(NOT "qt6-wayland" IN_LIST recommends_list OR "qt6-wayland" IN_LIST depends_list)
    message(FATAL_ERROR "Recommends: ${recommends}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
