# Shared build helpers. Every folder of src/ and sim/ is one static library whose
# sources are the .cpp files beside its headers; tests are one binary per folder.

set(ONDAVI_WARNINGS -Wall -Wextra -Wpedantic -ffp-contract=off)

# ondavi_library(<name> DEPS <targets...>)
# Builds every .cpp in the calling folder into a static library.
function(ondavi_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder with headers only still makes a static library, so that the device
    # libraries can link each other both ways.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "// empty\n")
    set(sources ${empty})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ONDAVI_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# ondavi_test(<name> DEPS <targets...>)
# One GoogleTest binary from every .cpp in the calling folder, registered with CTest.
# ondavi_test(test_<folder> [SHARDS n] DEPS ...): one test program of a folder's sources. With
# SHARDS the program is registered n times, each running its share of the tests (GoogleTest's
# sharding), so that ctest runs a long program's shares side by side.
function(ondavi_test name)
  cmake_parse_arguments(ARG "" "SHARDS" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${ONDAVI_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ondavi_test_support GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ONDAVI_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             ONDAVI_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(ARG_SHARDS AND ARG_SHARDS GREATER 1)
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${name}_shard${i} COMMAND ${name} --gtest_brief=1)
      # The long programs' shares start first (a clean build folder has no timings yet).
      set_tests_properties(${name}_shard${i} PROPERTIES TIMEOUT 600 COST 100
                           ENVIRONMENT "TZ=UTC;GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${i}")
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES TIMEOUT 600 ENVIRONMENT "TZ=UTC")
  endif()
endfunction()
