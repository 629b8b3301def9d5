cmake_minimum_required(VERSION 3.25)
# The package's configure line, without the tests and the benchmarks, needs none of their tools:
# GoogleTest and Google Benchmark are kept from being found, and clang-format is not looked for.
#   cmake -DSOURCE_DIR=<source> -DWORK_DIR=<scratch> -P PackageConfigure.cmake
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G Ninja
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
        -DPENOKA_BUILD_TESTS=OFF -DPENOKA_BUILD_BENCHMARKS=OFF
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=TRUE
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the package's configure line failed without the test tools:\n${output}")
endif()
file(STRINGS ${WORK_DIR}/CMakeCache.txt cache REGEX "^(CLANG_FORMAT|GTest_DIR|benchmark_DIR)")
if(cache)
    message(FATAL_ERROR "the package's configure line looked for test tools: ${cache}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
