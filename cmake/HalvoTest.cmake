# halvo_add_test(<name> SOURCES <files...> LIBS <targets...> [QT])
# Declares one GoogleTest executable linked against the shared test main and registers its
# tests with CTest. QT selects the main that creates a QApplication on the offscreen platform.
find_package(GTest REQUIRED)
include(GoogleTest)

function(halvo_add_test name)
    cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_QT)
        target_link_libraries(${name} PRIVATE halvo_qt_test_main Qt6::Test)
    else()
        target_link_libraries(${name} PRIVATE halvo_test_main)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock halvo_build_flags)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
