# Helpers that keep each folder's CMakeLists.txt to a few lines.
#
# sentrine_library(NAME [BELOW_MESSAGE_IDS] DIRS dir... DEPS lib...)
#   A static library from every *.cc in the given folders (relative to the
#   calling folder), tests (*_test.cc) excluded. Include paths are rooted at
#   the source tree, so code includes "platform/file.h". Libraries wait for
#   the generated header of message names, except those BELOW_MESSAGE_IDS
#   (the ones the message compiler itself is made of).
#
# sentrine_tests(NAME DIRS dir... DEPS lib...)
#   One GoogleTest binary from every *_test.cc in the given folders, registered
#   with CTest. Discovery runs at test time so that cross builds still work.
#   The kill tests (*_kill_test.cc: fork and signals) are POSIX only.

function(sentrine_library name)
  cmake_parse_arguments(A "BELOW_MESSAGE_IDS" "" "DIRS;DEPS" ${ARGN})
  if(NOT A_DIRS)
    set(A_DIRS .)
  endif()
  set(srcs)
  foreach(d ${A_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cc)
    list(APPEND srcs ${found})
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "_test\\.cc$")
  if(NOT srcs)
    # A folder with headers only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${A_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  if(NOT A_BELOW_MESSAGE_IDS)
    add_dependencies(${name} sentrine_message_ids)
  endif()
endfunction()

function(sentrine_tests name)
  if(NOT SENTRINE_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "DIRS;DEPS" ${ARGN})
  if(NOT A_DIRS)
    set(A_DIRS .)
  endif()
  set(srcs)
  foreach(d ${A_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*_test.cc)
    list(APPEND srcs ${found})
  endforeach()
  if(WIN32)
    list(FILTER srcs EXCLUDE REGEX "_kill_test\\.cc$")
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} sentrine_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  add_dependencies(${name} sentrine_message_ids)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "SENTRINE_SOURCE_DIR=${PROJECT_SOURCE_DIR};SENTRINE_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
