# tarvo_module(<name> [DEPS <targets...>] [SOURCE_DIRS <dirs...>] [DEFINES <defs...>])
#
# One static library per module: every .cpp directly in the module folder (and in
# the listed sub-folders) is compiled into tarvo_<name>. A module without sources
# yet is an INTERFACE library so that dependents still link.
function(tarvo_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCE_DIRS;DEFINES" ${ARGN})
  set(globs "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(dir IN LISTS ARG_SOURCE_DIRS)
    list(APPEND globs "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  set(target tarvo_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${TARVO_SRC_ROOT})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    target_compile_definitions(${target} PUBLIC ${ARG_DEFINES})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${TARVO_SRC_ROOT})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    target_compile_definitions(${target} INTERFACE ${ARG_DEFINES})
  endif()
endfunction()

# tarvo_module_tests(<name> [DEPS <targets...>] [PROPERTIES <ctest properties...>])
#
# Every .cpp in the test folder becomes part of one test executable,
# tarvo_<name>_tests, registered with CTest test by test.
function(tarvo_module_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(target tarvo_${name}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} tarvo_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${ARG_PROPERTIES})
endfunction()

# tarvo_benchmark(<name> <source> [DEPS <targets...>])
function(tarvo_benchmark name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  set(target bench_${name})
  add_executable(${target} ${source})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} tarvo_test_support benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY TARVO_BENCHMARKS ${target})
endfunction()

# tarvo_embed_bytes(<target> <input file> <output .inc name>)
#
# Generates, at build time, the bytes of the input file as an array initialiser
# (see embed_bytes.cmake) in the target's binary folder, which the target's
# sources include.
function(tarvo_embed_bytes target input output)
  set(inc ${CMAKE_CURRENT_BINARY_DIR}/${output})
  add_custom_command(
    OUTPUT ${inc}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${inc} -P ${PROJECT_SOURCE_DIR}/cmake/embed_bytes.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/embed_bytes.cmake
    COMMENT "Embedding ${input}"
    VERBATIM)
  target_sources(${target} PRIVATE ${inc})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
