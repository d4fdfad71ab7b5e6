# halvo_build_flags: what every target of ours compiles and links with. Third-party code and
# anything that does not link it (e.g. the Qt-generated resource objects) keeps its own flags.
add_library(halvo_build_flags INTERFACE)
target_compile_options(halvo_build_flags INTERFACE -Wall -Wextra -Wpedantic)
if(HALVO_WERROR)
    target_compile_options(halvo_build_flags INTERFACE -Werror)
    # g++ 12 at -O2 and above warns of an overlapping memcpy inside libstdc++'s own string
    # concatenation (GCC bug 105329); it stays a warning so the optimised build can still fail
    # on every other one.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(halvo_build_flags INTERFACE -Wno-error=restrict)
    endif()
endif()
# Pointer-to-member connects only, and no connect without a context object.
target_compile_definitions(halvo_build_flags INTERFACE QT_NO_CONTEXTLESS_CONNECT QT_NO_KEYWORDS)
# Where Boost checks its assertions (no NDEBUG), a failed one goes to our handler, which aborts
# as assert() does but lets through one assertion of Boost.Beast 1.81 known to be wrong
# (src/net/boost_assert_handler.cpp). Under NDEBUG Boost's assertions stay compiled out.
target_compile_definitions(halvo_build_flags INTERFACE BOOST_ENABLE_ASSERT_DEBUG_HANDLER)
target_link_libraries(halvo_build_flags INTERFACE halvo_boost_assert)

# One sanitizer build serves the tests and the fuzz targets: with HALVO_BUILD_FUZZ our code is
# also instrumented for coverage (the sanitizer runtime answers the coverage hooks in the test
# programs); only the fuzz targets link libFuzzer.
if(HALVO_SANITIZE OR HALVO_BUILD_FUZZ)
    target_compile_options(halvo_build_flags INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(halvo_build_flags INTERFACE -fsanitize=address,undefined)
endif()
if(HALVO_BUILD_FUZZ)
    target_compile_options(halvo_build_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()

# halvo_library(<name> <STATIC|INTERFACE> [sources...])
# A library of ours: its public headers live under include/halvo/<module>/ beside its sources
# and that include root is all it exports. Its private headers stay beside the sources, so a
# module that reaches past another's interface does not build. <name>_internals gives the
# module's own tests (and nothing else) the private headers.
function(halvo_library name kind)
    add_library(${name} ${kind} ${ARGN})
    if(kind STREQUAL "INTERFACE")
        target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
        target_link_libraries(${name} INTERFACE halvo_build_flags)
    else()
        target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
        target_link_libraries(${name} PRIVATE halvo_build_flags)
    endif()
    add_library(${name}_internals INTERFACE)
    target_include_directories(${name}_internals INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name}_internals INTERFACE ${name})
endfunction()
