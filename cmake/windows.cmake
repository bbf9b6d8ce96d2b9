# Windows build (mingw-w64): the three programs in one output folder, laid out as a user
# installs them, plus the Wine test programs beside it.

enable_language(RC)

set(BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(TEST_DIR ${CMAKE_BINARY_DIR}/tests)

add_compile_definitions(UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
# Each program runs on a bare Windows: no runtime DLLs beside it.
add_link_options(-static -static-libgcc -static-libstdc++)

find_library(MINGW_ZLIB NAMES libz.a z REQUIRED)

set(DRAVIK_SYSTEM_LIBS comctl32 shell32 shlwapi ole32 oleaut32 uuid comdlg32 gdi32 user32 advapi32 uxtheme crypt32)
set(DRAVEXT_SYSTEM_LIBS shell32 shlwapi ole32 uuid gdi32 user32 advapi32)
set(UHARC_SYSTEM_LIBS bcrypt advapi32)

function(add_windows_library name)
    set(sources ${ARGN})
    if(NOT sources)
        set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/resources)
    target_compile_options(${name} PRIVATE ${WARNINGS})
endfunction()

# Each layer as two libraries: <layer>_rules (portable) and <layer>_win, each linking only the
# same library of the layers below it, and checked for upward includes before it compiles.
foreach(layer IN LISTS ALL_LAYERS)
    add_windows_library(${layer}_rules ${${layer}_PORTABLE})
    add_windows_library(${layer}_win ${${layer}_WIN})
    target_link_libraries(${layer}_win PUBLIC ${layer}_rules)
    foreach(below IN LISTS LAYERS_BELOW_${layer})
        target_link_libraries(${layer}_rules PUBLIC ${below}_rules)
        target_link_libraries(${layer}_win PUBLIC ${below}_win)
    endforeach()
    add_dependencies(${layer}_rules ${layer}_layer_check)
    add_dependencies(${layer}_win ${layer}_layer_check)
endforeach()
target_link_libraries(base_win PUBLIC ${DRAVIK_SYSTEM_LIBS})
target_link_libraries(archiver_rules PUBLIC ${MINGW_ZLIB})
target_link_libraries(archiver_win PUBLIC ${UHARC_SYSTEM_LIBS})

# --- Dravik.exe -------------------------------------------------------------------------------
add_executable(Dravik WIN32 app/main_win.cpp resources/Dravik.rc)
# windres leaves no list of what a script includes: name it, so that a changed dialog script,
# header or picture rebuilds the resources.
file(GLOB_RECURSE dravik_rc_inputs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*.rc ${CMAKE_SOURCE_DIR}/resources/*.h
     ${CMAKE_SOURCE_DIR}/resources/*.manifest ${CMAKE_SOURCE_DIR}/resources/*.ico ${CMAKE_SOURCE_DIR}/resources/*.bmp
     ${CMAKE_SOURCE_DIR}/core/Version.h)
set_source_files_properties(resources/Dravik.rc resources/Dravext.rc PROPERTIES OBJECT_DEPENDS "${dravik_rc_inputs}")
target_link_libraries(Dravik PRIVATE app_win)
target_compile_options(Dravik PRIVATE ${WARNINGS})
target_link_options(Dravik PRIVATE -municode)
set_target_properties(Dravik PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BIN_DIR} OUTPUT_NAME Dravik)

# --- Dravext.dll ------------------------------------------------------------------------------
add_library(Dravext SHARED ${shellext_WIN} shellext/Dravext.def resources/Dravext.rc)
target_link_libraries(Dravext PRIVATE shellext_rules base_win ${DRAVEXT_SYSTEM_LIBS})
target_compile_options(Dravext PRIVATE ${WARNINGS})
target_include_directories(Dravext PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/resources)
add_dependencies(Dravext shellext_layer_check)
# The .def file names the exports; nothing else leaks out of the DLL.
set_target_properties(Dravext PROPERTIES PREFIX "" OUTPUT_NAME Dravext RUNTIME_OUTPUT_DIRECTORY ${BIN_DIR}
                                         LIBRARY_OUTPUT_DIRECTORY ${BIN_DIR})
# 32-bit: the .def names the undecorated stdcall entry points; match them quietly.
target_link_options(Dravext PRIVATE -Wl,--kill-at -Wl,--enable-stdcall-fixup)

# --- UHARC.EXE --------------------------------------------------------------------------------
add_executable(UHARC archiver/main_win.cpp)
target_link_libraries(UHARC PRIVATE archiver_win)
target_compile_options(UHARC PRIVATE ${WARNINGS})
target_link_options(UHARC PRIVATE -municode)
set_target_properties(UHARC PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BIN_DIR} OUTPUT_NAME UHARC SUFFIX ".EXE")

# --- Files beside the programs -----------------------------------------------------------------
# The archiver's manual and its console, opened from Dravik's Help and Tools menus.
set(SHIPPED_FILES resources/UHARC.DOC resources/RunUHArc.bat)
set(shipped_outputs "")
foreach(file IN LISTS SHIPPED_FILES)
    get_filename_component(name ${file} NAME)
    add_custom_command(OUTPUT ${BIN_DIR}/${name}
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/${file} ${BIN_DIR}/${name}
                       DEPENDS ${CMAKE_SOURCE_DIR}/${file})
    list(APPEND shipped_outputs ${BIN_DIR}/${name})
endforeach()
add_custom_target(shipped_files ALL DEPENDS ${shipped_outputs})

# --- The setup program (NSIS; its stub runs under Wine only as amd64-unicode) ----------------
# Version and publisher are read from the headers the programs compile, so they are written once.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/core/Version.h
                                                               ${CMAKE_SOURCE_DIR}/mainwindow/ProductInfo.h)
file(STRINGS ${CMAKE_SOURCE_DIR}/core/Version.h version_lines REGEX "^#define DRAVIK_")
foreach(line IN LISTS version_lines)
    if(line MATCHES "^#define (DRAVIK_[A-Z_]+) \"?([^\"]*)\"?$")
        set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    endif()
endforeach()
file(STRINGS ${CMAKE_SOURCE_DIR}/mainwindow/ProductInfo.h author_line REGEX "kProductAuthor\\[\\] = L\"")
string(REGEX REPLACE ".*L\"([^\"]*)\".*" "\\1" DRAVIK_PUBLISHER "${author_line}")
if(NOT DRAVIK_VERSION_TEXT OR NOT DRAVIK_BUILD_TEXT OR NOT DRAVIK_PUBLISHER)
    message(FATAL_ERROR "core/Version.h or mainwindow/ProductInfo.h no longer reads as expected")
endif()
set(DRAVIK_SETUP ${CMAKE_BINARY_DIR}/Dravik-${DRAVIK_VERSION_TEXT}-setup.exe)

find_program(MAKENSIS makensis)
if(CMAKE_SIZEOF_VOID_P EQUAL 8 AND MAKENSIS)
    set(setup_script ${CMAKE_SOURCE_DIR}/installer/Dravik.nsi)
    add_custom_command(
        OUTPUT ${DRAVIK_SETUP}
        COMMAND ${MAKENSIS} -V2 -WX -INPUTCHARSET UTF8 "-DVERSION=${DRAVIK_VERSION_TEXT}"
                "-DVERSION_MAJOR=${DRAVIK_VERSION_MAJOR}" "-DVERSION_MINOR=${DRAVIK_VERSION_MINOR}"
                "-DVERSION_QUAD=${DRAVIK_VERSION_MAJOR}.${DRAVIK_VERSION_MINOR}.${DRAVIK_VERSION_BUILD}.${DRAVIK_VERSION_REVISION}"
                "-DBUILD_TEXT=${DRAVIK_BUILD_TEXT}" "-DPUBLISHER=${DRAVIK_PUBLISHER}" "-DBIN_DIR=${BIN_DIR}"
                "-DSOURCE_DIR=${CMAKE_SOURCE_DIR}" "-DOUTFILE=${DRAVIK_SETUP}" ${setup_script}
        DEPENDS ${setup_script} ${CMAKE_SOURCE_DIR}/resources/Dravik.ico Dravik Dravext UHARC shipped_files
                ${shipped_outputs}
        COMMENT "Making Dravik-${DRAVIK_VERSION_TEXT}-setup.exe"
        VERBATIM)
    add_custom_target(installer DEPENDS ${DRAVIK_SETUP})
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
    message(STATUS "makensis not found: no setup program (scripts/setup.sh installs nsis)")
endif()

# --- Wine tests -------------------------------------------------------------------------------
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return()
endif()

add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

file(GLOB TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/support/*.cpp)
add_library(wine_test_support STATIC ${TEST_SUPPORT})
target_include_directories(wine_test_support PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(wine_test_support PUBLIC DRAVIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_link_libraries(wine_test_support PUBLIC gtest shell32 user32 gdi32 advapi32)
target_compile_options(wine_test_support PRIVATE ${WARNINGS})

# Small helper programs the tests start (scripted children, recorders): one exe per file.
file(GLOB TEST_TOOLS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/tools/*.cpp)
set(TEST_TOOL_TARGETS "")
foreach(file IN LISTS TEST_TOOLS)
    get_filename_component(name ${file} NAME_WE)
    add_executable(${name} ${file})
    target_compile_options(${name} PRIVATE ${WARNINGS})
    target_link_options(${name} PRIVATE -municode)
    target_link_libraries(${name} PRIVATE shell32 ole32 user32 advapi32)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TEST_DIR})
    list(APPEND TEST_TOOL_TARGETS ${name})
endforeach()
# The archiver of the 8-bit contract only: UHARC.EXE's own code with its capabilities off.
target_link_libraries(legacy_uharc PRIVATE archiver_win)

function(add_wine_tests name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
    if(NOT ARG_SOURCES)
        return()
    endif()
    add_gtest_program(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} wine_test_support PROPERTIES ${ARG_PROPERTIES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TEST_DIR})
    # Tests start the tools; the programs come with the default target (build them for a test run).
    if(TEST_TOOL_TARGETS)
        add_dependencies(${name} ${TEST_TOOL_TARGETS})
    endif()
endfunction()

file(GLOB BASE_WINE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/base/*.cpp)
file(GLOB DRAVIK_WINE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/dravik/*.cpp)
file(GLOB DRAVEXT_WINE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/dravext/*.cpp)
file(GLOB UHARC_WINE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/uharc/*.cpp)
add_wine_tests(base_wine_tests SOURCES ${BASE_WINE_TESTS} LIBS base_win)
add_wine_tests(dravik_wine_tests SOURCES ${DRAVIK_WINE_TESTS} LIBS app_win)
add_wine_tests(dravext_wine_tests SOURCES ${DRAVEXT_WINE_TESTS} LIBS shellext_rules base_win ${DRAVEXT_SYSTEM_LIBS})
add_wine_tests(uharc_wine_tests SOURCES ${UHARC_WINE_TESTS} LIBS archiver_win)

# Tests of the scripts themselves: bash, run inside the same harness (display, prefix, server).
file(GLOB SCRIPT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/scripts/*_test.sh)
get_filename_component(build_root ${CMAKE_BINARY_DIR} DIRECTORY)
foreach(file IN LISTS SCRIPT_TESTS)
    get_filename_component(name ${file} NAME)
    string(REGEX REPLACE "_test\\.sh$" "" name ${name})
    add_test(NAME Scripts.${name} COMMAND bash ${file})
    # Alone: they start Dravik windows other tests would count, and rebuild files other tests read.
    set_tests_properties(Scripts.${name} PROPERTIES TIMEOUT 180 RUN_SERIAL TRUE
                                                    ENVIRONMENT "DRAVIK_BUILD_DIR=${build_root}")
endforeach()

# The setup program run in the prefix: installs, upgrades and removals one at a time, since they
# change keys and folders other tests read; each test puts back what it found.
file(GLOB INSTALLER_WINE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/installer/*.cpp)
add_wine_tests(installer_wine_tests SOURCES ${INSTALLER_WINE_TESTS} ${CMAKE_SOURCE_DIR}/tests/wine/dravext/DravextClient.cpp
               LIBS ole32 uuid shell32 shlwapi version PROPERTIES RUN_SERIAL TRUE)
if(TARGET installer_wine_tests AND TARGET installer)
    add_dependencies(installer_wine_tests installer)
endif()
