# Shared build helpers: one library per source folder, one test executable per subsystem.

# ko_library(name folder [EXCLUDE files...] [DEPS targets...])
# Sources are globbed, so adding a file needs no CMake edit. A folder with no sources yet gives an
# interface library, so the layers above can link it before it is written.
function(ko_library name folder)
    cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    foreach(ex ${ARG_EXCLUDE})
        list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${folder}/${ex})
    endforeach()
    if(sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
        target_link_libraries(${name} PUBLIC ${ARG_DEPS})
        ko_callgraph(${name})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# ko_callgraph(target): the target's objects get GCC's call-graph files (X.cpp.ci beside X.cpp.o), and the
# target is listed for the recursion check. A compiler cache does not keep those files, so the compile goes
# through a wrapper that does.
function(ko_callgraph target)
    if(NOT KO_CALLGRAPH)
        return()
    endif()
    target_compile_options(${target} PRIVATE -fcallgraph-info=su)
    if(CMAKE_CXX_COMPILER_LAUNCHER)
        set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
            "${CMAKE_SOURCE_DIR}/tools/callgraph/keep-callgraph.sh;${CMAKE_CXX_COMPILER_LAUNCHER}")
    endif()
    set_property(GLOBAL APPEND PROPERTY KO_CALLGRAPH_TARGETS ${target})
endfunction()

# ko_test(name folder LIBS targets...): tests/<folder>/*.cpp as one GoogleTest executable.
# SHARDS: "suffix=gtest filter" entries, each run as a test of its own (name_suffix) beside the rest, so
# the long suites run in parallel.
function(ko_test name folder)
    cmake_parse_arguments(ARG "" "" "LIBS;SHARDS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ko_test_support GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    set(environment "KO_TEST_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
    set(rest "")
    foreach(shard ${ARG_SHARDS})
        string(REPLACE "=" ";" parts "${shard}")
        list(GET parts 0 suffix)
        list(GET parts 1 filter)
        add_test(NAME ${name}_${suffix} COMMAND ${name} --gtest_filter=${filter})
        set_tests_properties(${name}_${suffix} PROPERTIES ENVIRONMENT "${environment}")
        string(APPEND rest ":${filter}")
    endforeach()
    if(rest)
        string(SUBSTRING "${rest}" 1 -1 rest)
        add_test(NAME ${name} COMMAND ${name} --gtest_filter=-${rest})
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
endfunction()

# Copies the bundled demo game beside the executable, since the game runs from its own folder. A target
# of its own runs on every build, so edited demo files reach the game even when nothing relinks.
function(ko_stage_demo target)
    add_custom_target(${target}_demo_data
        COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/demo $<TARGET_FILE_DIR:${target}>
        VERBATIM)
    add_dependencies(${target} ${target}_demo_data)
endfunction()
