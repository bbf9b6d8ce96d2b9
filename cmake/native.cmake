# Native build: the portable rules of all three programs with their GoogleTest suites,
# under AddressSanitizer and UndefinedBehaviorSanitizer; or, with DRAVIK_FUZZ (clang),
# the libFuzzer targets of tests/fuzz.

option(DRAVIK_SANITIZE "Build with ASan and UBSan" ON)
option(DRAVIK_FUZZ "Build the libFuzzer targets (clang only)" OFF)

find_package(ZLIB REQUIRED)

if(DRAVIK_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
elseif(DRAVIK_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
endif()

function(add_portable_library name)
    set(sources ${ARGN})
    if(NOT sources)
        set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${WARNINGS})
endfunction()

# Each layer's portable rules, linking only the layers below it (see CMakeLists.txt).
foreach(layer IN LISTS ALL_LAYERS)
    add_portable_library(${layer}_rules ${${layer}_PORTABLE})
    foreach(below IN LISTS LAYERS_BELOW_${layer})
        target_link_libraries(${layer}_rules PUBLIC ${below}_rules)
    endforeach()
    add_dependencies(${layer}_rules ${layer}_layer_check)
endforeach()
target_link_libraries(archiver_rules PUBLIC ZLIB::ZLIB)

if(DRAVIK_FUZZ)
    # tests/fuzz/fuzz_<program>_<what>.cpp links that program's portable library.
    file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_*.cpp)
    foreach(file IN LISTS fuzzers)
        get_filename_component(name ${file} NAME_WE)
        add_executable(${name} ${file})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        if(name MATCHES "^fuzz_uharc_")
            target_link_libraries(${name} PRIVATE archiver_rules)
        elseif(name MATCHES "^fuzz_dravext_")
            target_link_libraries(${name} PRIVATE shellext_rules)
        else()
            target_link_libraries(${name} PRIVATE app_rules)
        endif()
    endforeach()
    return()
endif()

add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

file(GLOB BASE_NATIVE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/base/*.cpp)
file(GLOB DRAVIK_NATIVE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/dravik/*.cpp)
file(GLOB DRAVEXT_NATIVE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/dravext/*.cpp)
file(GLOB UHARC_NATIVE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/uharc/*.cpp)
add_gtest_program(base_native_tests SOURCES ${BASE_NATIVE_TESTS} LIBS base_rules)
add_gtest_program(dravik_native_tests SOURCES ${DRAVIK_NATIVE_TESTS} LIBS app_rules)
add_gtest_program(dravext_native_tests SOURCES ${DRAVEXT_NATIVE_TESTS} LIBS shellext_rules)
# Streams more than 4 GB through the format: the longest native test.
add_gtest_program(uharc_native_tests SOURCES ${UHARC_NATIVE_TESTS} LIBS archiver_rules
                  SLOW UharcFormat.FilesBeyondFourGigabytesStreamThrough)
